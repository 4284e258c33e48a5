#include "picture/resampler.hpp"

namespace cgreel::picture {

void resample_window(ColorPlanes& planes, const ConversionSettings& settings) { (void)planes; (void)settings; }

}  // namespace cgreel::picture
