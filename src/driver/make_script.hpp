// cgreel --make-script DIR [NAME] [--fps N]: the script for a folder of
// pictures on standard output, what it leaves out and every refusal on
// standard error, and nothing written anywhere else.
#pragma once

#include "platform/console.hpp"

namespace cgreel::driver {

// True when the command line asks for a script to be made.
bool names_script_maker(int argument_count, char** arguments);

// Makes it, printing the script to console and the notices to errors;
// returns the exit status.
int run_script_maker(platform::Console console, platform::Console errors, int argument_count, char** arguments);

}  // namespace cgreel::driver
