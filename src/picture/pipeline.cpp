#include "picture/pipeline.hpp"

namespace cgreel::picture {

PictureRefusal convert_picture(PictureWork& work, platform::FileLayer& files, const ConversionSettings& settings,
                           const char* path, LevelFrame& frame) {
    const PictureRefusal refusal = load_picture(work.reader, files, work.planes, path);
    if (refusal != PictureRefusal::none) return refusal;
    resample_window(work.resampler, work.planes, settings);
    quantize_levels(work.quantizer, work.planes, settings, frame);
    return PictureRefusal::none;
}

}  // namespace cgreel::picture
