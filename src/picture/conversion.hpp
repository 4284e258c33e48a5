// One picture's way from its file, a BMP, a PNG or a JPEG, to a frame.
#pragma once

#include <cstddef>

#include "common/level_frame.hpp"
#include "picture/color_planes.hpp"
#include "picture/conversion_settings.hpp"
#include "picture/picture_reader.hpp"
#include "picture/preview_writer.hpp"
#include "picture/quantizer.hpp"
#include "picture/resampler.hpp"

namespace cgreel::picture {

// A BMP's rows are read and resampled this many bytes at a time or a little
// more, so that they are still in the processor's cache when the resampler
// reads them.
inline constexpr std::size_t default_band_bytes = 256 * 1024;

// Everything one picture in flight works on, made once.
struct PictureWork {
    std::size_t band_bytes = default_band_bytes;
    ColorPlanes planes;
    PictureReader reader;
    ResamplerWork resampler;
    QuantizerWork quantizer;
    PreviewWriter preview;
};

// Loads the picture at path, cuts and resamples the window the settings
// describe and fills frame; the grey preview is left in the planes.
PictureRefusal convert_picture(PictureWork& work, platform::FileLayer& files, const ConversionSettings& settings,
                           const char* path, LevelFrame& frame);

// The same from an open source.
PictureRefusal convert_source(PictureWork& work, platform::ByteSource& source, const ConversionSettings& settings,
                              LevelFrame& frame);

}  // namespace cgreel::picture
