// The run of a script: its commands taken in order, each picture converted
// and each #save written.
#pragma once

#include "platform/console.hpp"
#include "script/run.hpp"

namespace cgreel::script {

// Loads the script at path and runs it from the start values.
ScriptResult run_script(Run& run, const char* path);

// Everything a run starts from: the settings' start values, no frames, no
// inputs read, a black palette.
void start_run(Run& run);

// Runs the text already stored, from where the run stands.
ScriptResult run_text(Run& run);

// For a script path that cannot be a file name the tool opens (too long):
// reported like a script that cannot be opened.
ScriptResult refuse_unopenable_script(platform::Console& console, const char* path);

}  // namespace cgreel::script
