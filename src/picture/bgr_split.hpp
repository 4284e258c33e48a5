// Blue, green, red pixels into three planes, a pixel at a time.
#pragma once

#include <cstdint>

namespace cgreel::picture {

// Splits the count pixels at bgr (3 bytes each) into the planes.
void split_bgr(const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue, std::uint8_t* green,
               std::uint8_t* red);

}  // namespace cgreel::picture
