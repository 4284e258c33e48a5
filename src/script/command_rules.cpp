/*
 * Turns setting commands into changed conversion settings, and a picture line's words into full
 * input and preview paths. apply_setting picks a setter by command kind, and each setter checks
 * its value before it writes, so a refusal leaves the settings as they were. join_picture_paths
 * puts the folders held in those settings in front of the words, so a folder command reaches only
 * the picture lines joined after it. Nothing is printed here: the caller gets a status, or a
 * finding to report.
 */
#include "script/command_rules.hpp"

#include <cstring>

#include "container/container_layout.hpp"

namespace cgreel::script {
namespace {

constexpr int max_offset_percent = 50;

constexpr picture::ConversionSettings start_settings = {"", "", 1, 1, 0, 1.0F, 0.0F, 0.0F};

// The kind is only a filler, as there is nothing to report; read it only when the status is not
// ok.
constexpr SettingRefusal applied = {ScriptStatus::ok, FindingKind::script_unopenable};

// The setting keeps its value when the word does not fit with its separator.
SettingRefusal set_directory(char (&directory)[word_capacity], const CommandWord& word) {
    if (!word.fits) return {ScriptStatus::path_too_long, FindingKind::word_too_long};
    // The folder is completed in a copy, because the word alone may fit while the added separator
    // does not.
    char folder[word_capacity];
    std::strcpy(folder, word.text);
    if (!append_separator(folder, sizeof folder)) return {ScriptStatus::path_too_long, FindingKind::folder_too_long};
    std::strcpy(directory, folder);
    return applied;
}

// The number as a fraction, unless it lies outside [low, high]; the setting
// then keeps its value.
SettingRefusal set_percentage(float& value, std::int32_t number, int low, int high, ScriptStatus status,
                              FindingKind kind) {
    // Both ends are accepted: for #ypos, -50 and 50 pass and become -0.5 and 0.5, while 51 is
    // refused.
    if (number < low || number > high) return {status, kind};
    value = fraction_of_percent(number);
    return applied;
}

SettingRefusal set_flag(std::int32_t& flag, std::int32_t value) {
    flag = value;
    return applied;
}

// Joins prefix and word into path; false when the result passes 99
// characters.
bool join_path(const char* prefix, const char* word, char (&path)[word_capacity]) {
    std::size_t prefix_length = std::strlen(prefix);
    std::size_t word_length = std::strlen(word);
    // A prefix of 40 characters and a word of 59 make 99 and still fit; a word of 60 does not.
    if (prefix_length + word_length > static_cast<std::size_t>(max_word_length)) return false;
    std::memcpy(path, prefix, prefix_length);
    // The extra byte is the word's terminator, which ends the joined path; the prefix was copied
    // without one.
    std::memcpy(path + prefix_length, word, word_length + 1);
    return true;
}

bool join_line_path(const char* prefix, const char* word, char (&path)[word_capacity], Finding& refusal) {
    if (join_path(prefix, word, path)) return true;
    const auto length = static_cast<std::int64_t>(std::strlen(prefix) + std::strlen(word));
    refusal = {.kind = FindingKind::joined_path_too_long, .subject = prefix, .detail = word, .count = length};
    return false;
}

}  // namespace

void set_start_values(picture::ConversionSettings& settings) { settings = start_settings; }

float fraction_of_percent(std::int32_t percent) { return static_cast<float>(static_cast<double>(percent) / 100.0); }

SettingRefusal apply_setting(picture::ConversionSettings& settings, const Command& command) {
    const std::int32_t n = command.number.value;
    switch (command.kind) {
    case CommandKind::input_dir: return set_directory(settings.input_dir, command.first);
    case CommandKind::output_dir: return set_directory(settings.output_dir, command.first);
    case CommandKind::mesh_on: return set_flag(settings.mesh, 1);
    case CommandKind::mesh_off: return set_flag(settings.mesh, 0);
    case CommandKind::adjust_on: return set_flag(settings.adjust, 1);
    case CommandKind::adjust_off: return set_flag(settings.adjust, 0);
    // No case here sets this flag back to 0, so it holds for the picture lines that follow.
    case CommandKind::area_loop: return set_flag(settings.area_loop, 1);
    case CommandKind::area:
        return set_percentage(settings.area, n, min_area_percent, max_area_percent, ScriptStatus::area_range,
                              FindingKind::area_range);
    case CommandKind::ypos:
        return set_percentage(settings.ypos, n, -max_offset_percent, max_offset_percent, ScriptStatus::offset_range,
                              FindingKind::ypos_range);
    case CommandKind::xpos:
        return set_percentage(settings.xpos, n, -max_offset_percent, max_offset_percent, ScriptStatus::offset_range,
                              FindingKind::xpos_range);
    // These two change no setting, so the ok returned for them does not mean that a picture was
    // converted or a #save written.
    case CommandKind::picture:
    case CommandKind::save: break;
    }
    return applied;
}

const char* refused_setting_subject(const Command& command) {
    // This follows apply_setting, where only folders and percentages can be refused: whatever is
    // not a folder is reported by its number.
    const bool folder = command.kind == CommandKind::input_dir || command.kind == CommandKind::output_dir;
    return folder ? command.first.text : command.number.written;
}

bool join_picture_paths(const picture::ConversionSettings& settings, const Command& command, PicturePaths& paths,
                        Finding& refusal) {
    if (!command.first.fits || !command.second.fits) {
        // When neither word fits, the first one is named.
        const char* too_long = command.first.fits ? command.second.text : command.first.text;
        refusal = {.kind = FindingKind::word_too_long, .subject = too_long};
        return false;
    }
    // The input path is joined first and a failure stops there, so paths.preview is then left
    // unfilled.
    return join_line_path(settings.input_dir, command.first.text, paths.input, refusal) &&
           join_line_path(settings.output_dir, command.second.text, paths.preview, refusal);
}

bool speed_in_range(std::int32_t speed) { return speed >= container::min_speed && speed <= container::max_speed; }

}  // namespace cgreel::script
