// The one place that knows how PNG files are encoded (libspng).
#pragma once

#include <cstdint>

#include "platform/files.hpp"

namespace cgreel::unpack {

// An 8-bit greyscale PNG of width x height pixels, rows top first, through
// the file layer.
platform::WriteResult write_grey_png(platform::FileLayer& files, const char* path, const std::uint8_t* greys,
                                     int width, int height);

}  // namespace cgreel::unpack
