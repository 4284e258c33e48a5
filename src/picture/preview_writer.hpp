// Preview pictures: the working colour planes written as a 24-bit BMP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/color_planes.hpp"
#include "platform/files.hpp"

namespace cgreel::picture {

inline constexpr std::size_t preview_block_bytes = 64 * 1024;

struct PreviewWriter {
    // Output goes out in blocks of this buffer; the header fills its start.
    std::uint8_t block[preview_block_bytes];
};

// Whether a preview may be written to path: over a regular file only when
// it is empty or a preview itself, 128 x 88 pixels with the header every
// preview has.
bool preview_may_replace(platform::FileLayer& files, const char* path);

// A converted picture's grey preview, which the quantiser leaves in every
// plane, kept apart from the working set until its line writes it.
struct GreyPreview {
    std::uint8_t shades[frame_pixels];
};

void keep_grey_preview(const ColorPlanes& planes, GreyPreview& preview);

// Writes the planes as a 24-bit BMP.
platform::WriteResult write_preview_bmp(PreviewWriter& writer, platform::FileLayer& files, const ColorPlanes& planes,
                                        const char* path);

// Writes the preview as the planes it was kept from.
platform::WriteResult write_preview_bmp(PreviewWriter& writer, platform::FileLayer& files, const GreyPreview& preview,
                                        const char* path);

}  // namespace cgreel::picture
