#include "picture/pipeline.hpp"

namespace cgreel::picture {

BmpRefusal convert_picture(PictureWork& work, platform::FileLayer& files, const ConversionSettings& settings,
                           const char* path, LevelFrame& frame) {
    const BmpRefusal refusal = load_bmp(work.reader, files, work.planes, path);
    if (refusal != BmpRefusal::none) return refusal;
    resample_window(work.resampler, work.planes, settings);
    quantize_levels(work.quantizer, work.planes, settings, frame);
    return BmpRefusal::none;
}

}  // namespace cgreel::picture
