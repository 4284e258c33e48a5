// The command loop: keyword table, settings commands and the run of a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/conversion_settings.hpp"
#include "platform/console.hpp"
#include "script/run.hpp"

namespace cgreel::script {

// Loads the script at path and runs it from the start values. In a check
// every line runs, whatever it finds; what it finds goes to the check's sink.
ScriptResult run_script(Run& run, const char* path);

// Everything a run starts from: the settings' start values, no frames, no
// inputs read, a black palette.
void start_run(Run& run);

// Runs the text already stored by load_script_bytes, from the start values.
ScriptResult run_loaded_script(Run& run);

// Runs the stored text from where the run stands.
ScriptResult run_lines(Run& run);

// For a script path that cannot be a file name the tool opens (too long):
// reported like a script that cannot be opened.
ScriptResult refuse_unopenable_script(platform::Console& console, const char* path);

// The settings every run starts from.
void set_start_values(picture::ConversionSettings& settings);

// A setting's percentage as the settings hold it.
float fraction_of_percent(std::int32_t percent);

// The window width's percentages, #area 1 to #area 100.
inline constexpr int min_area_percent = 1;
inline constexpr int max_area_percent = 100;

// Every keyword begins with it.
inline constexpr char keyword_mark = '#';

// The keywords that begin a command line, in the order they are matched.
std::span<const char* const> keyword_names();

// The keyword nearest to word by edit distance, upper and lower case alike;
// empty when none is near enough to be what word was meant to be.
const char* nearest_keyword(const char* word);

// Appends '\' unless text is empty or already ends in it. False, and text
// unchanged, when the separator would not fit.
bool append_separator(char* text, std::size_t capacity);

}  // namespace cgreel::script
