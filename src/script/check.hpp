// A check of a script: the commands a run would take, read the same way
// and judged by the same rules, with the files they name looked at but
// nothing converted or written. What it finds goes to the check's sink.
#pragma once

#include "script/run.hpp"

namespace cgreel::script {

// Checks the script at path, every command whatever the ones before it
// found.
void check_script_file(Run& run, const char* path);

// Checks the text already stored, from where the run stands.
void check_text(Run& run);

}  // namespace cgreel::script
