// The working picture: a picture is read into it, or its window resampled
// into it, and the quantiser and the preview take it from there.
#pragma once

#include <cstdint>

#include "common/limits.hpp"

namespace cgreel::picture {

// Top row first.
struct ColorPlanes {
    std::int32_t width;
    std::int32_t height;
    std::uint8_t red[max_picture_pixels];
    std::uint8_t green[max_picture_pixels];
    std::uint8_t blue[max_picture_pixels];
};

}  // namespace cgreel::picture
