/*
 * Reports a failed working set allocation, flushing before it returns the failure status for
 * callers to pass on.
 */
#include "driver/working_sets.hpp"

#include "driver/program.hpp"

namespace cgreel::driver {

int refuse_without_memory(platform::Console& console) {
    platform::write_text(console, "cgreel: not enough memory for this run\r\n");
    platform::flush_console(console);
    return exit_failure;
}

}  // namespace cgreel::driver
