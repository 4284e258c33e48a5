// The command lines of the container tools: cgreel --info FILE and
// cgreel --unpack FILE DIR [--fps N] [--scale N].
#pragma once

#include "platform/console.hpp"

namespace cgreel::driver {

// True when the command line asks for one of the container tools.
bool names_container_tool(int argument_count, char** arguments);

// Runs it, printing to console; returns the exit status.
int run_container_tool(platform::Console console, int argument_count, char** arguments);

}  // namespace cgreel::driver
