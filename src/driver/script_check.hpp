// cgreel --check SCRIPT: the script read as a run reads it, with nothing
// converted or written, and every problem said in the form compilers use.
#pragma once

#include "platform/console.hpp"

namespace cgreel::script {
struct Run;
}

namespace cgreel::driver {

// True when the command line asks for a check.
bool names_check(int argument_count, char** arguments);

// Checks the script with the run context, printing to its console, or the
// usage to console; returns the exit status.
int run_check(platform::Console& console, script::Run& run, int argument_count, char** arguments);

}  // namespace cgreel::driver
