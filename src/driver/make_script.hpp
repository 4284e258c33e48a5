// cgreel --make-script DIR [NAME]: the script for a folder of pictures on
// standard output, and nothing written anywhere else.
#pragma once

#include "platform/console.hpp"

namespace cgreel::driver {

// True when the command line asks for a script to be made.
bool names_script_maker(int argument_count, char** arguments);

// Makes it, printing to console; returns the exit status.
int run_script_maker(platform::Console console, int argument_count, char** arguments);

}  // namespace cgreel::driver
