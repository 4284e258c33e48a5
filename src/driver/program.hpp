// The process entry: argument table, pause batch file, report, exit status.
#pragma once

#include "cgreel/limits.hpp"

namespace cgreel::driver {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = -1;

extern char argument_table[argument_slots][argument_slot_bytes];

int run_program(int argument_count, char** arguments);

}  // namespace cgreel::driver
