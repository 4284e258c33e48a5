// A frame as every layer after the quantiser sees it.
#pragma once

#include <cstdint>

#include "common/limits.hpp"

namespace cgreel {

// A level from 0 (brightest) to 12 (darkest) per pixel, top row first.
struct LevelFrame {
    std::uint8_t levels[frame_pixels];
};

}  // namespace cgreel
