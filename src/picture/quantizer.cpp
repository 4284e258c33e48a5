#include "picture/quantizer.hpp"

namespace cgreel::picture {

void quantize_levels(ColorPlanes& planes, const ConversionSettings& settings, LevelFrame& frame) { (void)planes; (void)settings; (void)frame; }

}  // namespace cgreel::picture
