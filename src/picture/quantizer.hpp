// Thirteen grey levels from the picture's own histogram, with the optional
// checkerboard dither.
#pragma once

#include <cstdint>

#include "common/level_frame.hpp"
#include "picture/color_planes.hpp"
#include "picture/conversion_settings.hpp"
#include "picture/quantizer_thresholds.hpp"

namespace cgreel::picture {

struct BandTables {
    std::uint8_t shade[luminance_values];
    std::uint8_t level[luminance_values];
};

inline constexpr int partial_histogram_count = 4;

struct QuantizerWork {
    std::uint8_t luminances[frame_pixels];
    std::int32_t histogram[luminance_values];
    // Pixel k is counted in table k % 4, and the tables summed.
    std::int32_t partial_histograms[partial_histogram_count][luminance_values];
    // Index 0 for even squares (x + y even), 1 for odd ones.
    BandTables band_tables[2];
};

// Fills frame and leaves the grey preview in planes.
void quantize_levels(QuantizerWork& work, ColorPlanes& planes, const ConversionSettings& settings,
                     LevelFrame& frame);

}  // namespace cgreel::picture
