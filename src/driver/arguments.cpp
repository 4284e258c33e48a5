/*
 * Converts a whole argument with std::from_chars, which takes a leading minus but no plus sign or
 * leading blanks.
 */
#include "driver/arguments.hpp"

#include <charconv>
#include <cstring>

namespace cgreel::driver {

bool read_whole_number(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end;
}

}  // namespace cgreel::driver
