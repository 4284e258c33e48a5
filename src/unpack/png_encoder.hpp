// The one place that knows how PNG files are encoded (libspng).
#pragma once

#include <cstdint>

#include "platform/files.hpp"

namespace cgreel::unpack {

// width x height greys, rows top first.
struct GreyPicture {
    const std::uint8_t* greys;
    int width;
    int height;
};

// The picture as an 8-bit greyscale PNG through the file layer, every pixel
// a square of scale x scale; wide_row has room for a row so enlarged when
// scale is above min_scale.
platform::WriteResult write_grey_png(platform::FileLayer& files, const char* path, const GreyPicture& picture,
                                     int scale, std::uint8_t* wide_row);

}  // namespace cgreel::unpack
