// The process entry: the run context, the pause batch file, the report and
// the exit status.
#pragma once

namespace cgreel::driver {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = -1;

int run_program(int argument_count, char** arguments);

}  // namespace cgreel::driver
