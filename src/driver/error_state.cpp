/*
 * Keeps one shared error record: set_error stores flag 1 with a message, set_file_failure changes
 * only the flag, to -1, and clear_error_state resets everything.
 */
#include "driver/error_state.hpp"

#include "platform/console.hpp"

namespace cgreel::driver {

ErrorState error_state = {0, "", 0, ""};

void clear_error_state() { error_state = {0, "", 0, ""}; }

void set_error(const char* text) {
    error_state.error_flag = 1;
    error_state.message = text;
}

void set_file_failure() { error_state.error_flag = -1; }

void print_message(const char* text) {
    platform::console_write(text);
    platform::console_write("\r\n");
}

}  // namespace cgreel::driver
