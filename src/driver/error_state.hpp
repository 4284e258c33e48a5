// The run's single error record and the way every subsystem reports trouble.
#pragma once

#include "cgreel/records.hpp"

namespace cgreel::driver {

extern ErrorState error_state;

void clear_error_state();

// Records an error that ends the run after the current line; text is one of
// the constant message texts.
void set_error(const char* text);

// Records that a file the run needed could not be opened or written; the
// message stays as it was.
void set_file_failure();

// Prints text byte for byte, then CR LF.
void print_message(const char* text);

}  // namespace cgreel::driver
