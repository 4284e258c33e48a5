// Cuts the 128 : 88 window out of the picture and resamples it to 128 x 88.
#pragma once

#include "cgreel/records.hpp"

namespace cgreel::picture {

void resample_window(ColorPlanes& planes, const ConversionSettings& settings);

}  // namespace cgreel::picture
