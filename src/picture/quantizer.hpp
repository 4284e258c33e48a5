// Thirteen grey levels from the picture's own histogram, with the optional
// checkerboard dither.
#pragma once

#include "cgreel/records.hpp"

namespace cgreel::picture {

// Fills frame and leaves the grey preview in planes.
void quantize_levels(ColorPlanes& planes, const ConversionSettings& settings, LevelFrame& frame);

}  // namespace cgreel::picture
