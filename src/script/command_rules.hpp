// The rules a run and a check both apply to a command: how a setting
// changes the settings or why it is refused, how a picture line's paths are
// joined, which speeds a #save takes.
#pragma once

#include <cstdint>

#include "picture/conversion_settings.hpp"
#include "script/check_state.hpp"
#include "script/script_parser.hpp"
#include "script/script_result.hpp"

namespace cgreel::script {

// The settings every run starts from.
void set_start_values(picture::ConversionSettings& settings);

// A setting's percentage as the settings hold it.
float fraction_of_percent(std::int32_t percent);

// The window width's percentages, #area 1 to #area 100.
inline constexpr int min_area_percent = 1;
inline constexpr int max_area_percent = 100;

// Why a setting command is refused, ok when it is not; its finding's
// subject is the command's word or number as written.
struct SettingRefusal {
    ScriptStatus status;
    FindingKind kind;
};

// Applies a setting command to settings, or says why not; a refused
// setting keeps its value. Every command but a picture line and #save is a
// setting.
SettingRefusal apply_setting(picture::ConversionSettings& settings, const Command& command);

// The subject of a refused setting's finding.
const char* refused_setting_subject(const Command& command);

struct PicturePaths {
    char input[word_capacity];
    char preview[word_capacity];  // empty: no preview
};

// Joins a picture line's words to the settings' prefixes; false, and the
// finding that says why, when a word or a joined path is too long.
bool join_picture_paths(const picture::ConversionSettings& settings, const Command& command, PicturePaths& paths,
                        Finding& refusal);

bool speed_in_range(std::int32_t speed);

}  // namespace cgreel::script
