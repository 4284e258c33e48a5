// Numbers on the command line.
#pragma once

namespace cgreel::driver {

// Reads text as a decimal number, all of it; false for an empty text, one
// with anything after the digits, or one out of an int's range.
bool read_whole_number(const char* text, int& value);

}  // namespace cgreel::driver
