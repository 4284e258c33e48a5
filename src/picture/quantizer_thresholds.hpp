// The level thresholds quantize_levels derives from a picture's luminance
// histogram, open to tests because every value must come out exact.
#pragma once

#include <cstdint>

#include "common/limits.hpp"

namespace cgreel::picture {

inline constexpr int luminance_values = 256;

struct LevelThresholds {
    std::int32_t histogram_positions[level_count];
    std::int32_t range_low;   // after the adjustment
    std::int32_t range_high;
    std::int32_t even_split[level_count];
    std::int32_t blended[level_count];
    std::int32_t lower[level_count];  // used where x + y is even
    std::int32_t upper[level_count];  // used where x + y is odd
};

void derive_thresholds(const std::int32_t (&histogram)[luminance_values], std::int32_t pixel_count,
                       std::int32_t mesh, std::int32_t adjust, LevelThresholds& thresholds);

std::uint8_t luminance_of(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace cgreel::picture
