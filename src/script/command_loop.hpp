// The command loop: keyword table, settings commands and the run of a script.
#pragma once

#include "cgreel/records.hpp"

namespace cgreel::script {

extern ConversionSettings conversion_settings;

void run_script(const char* path);

// Runs the text already stored by load_script_bytes, from the start values.
void run_loaded_script();

// For a script path that cannot be a file name the tool opens (too long for
// the argument table): reported like a script that cannot be opened.
void refuse_unopenable_script(const char* path);

// Appends '\' unless text is empty or already ends in it. False, and text
// unchanged, when the separator would not fit.
bool append_separator(char* text, std::size_t capacity);

}  // namespace cgreel::script
