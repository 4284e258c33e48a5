// BMP pictures in and out of the working colour planes.
#pragma once

#include "cgreel/records.hpp"
#include "platform/byte_source.hpp"

namespace cgreel::picture {

extern ColorPlanes color_planes;

// Why a file was not loaded; none when it was.
enum class BmpRefusal {
    none,
    cannot_open,
    short_header,             // fewer than the 54 header bytes
    not_bmp,                  // no "BM" signature
    short_info_header,        // information header below 40 bytes
    bad_dimensions,           // width 0 or less, or height 0
    too_large,                // more pixels than the planes hold
    unsupported_depth,        // not 4, 8 or 24 bits per pixel
    unsupported_compression,  // or RLE for another depth or stored top-down
};

// Reads the BMP at path into color_planes. 0 on success; -1 after printing
// the path and the reason, with color_planes unchanged.
int load_bmp(const char* path);

// The same from an open source; path is only shown in messages.
int load_bmp_from_source(platform::ByteSource& source, const char* path);

// Decodes into color_planes without printing anything. After a refusal
// color_planes and the colour tables are as they were.
BmpRefusal read_bmp(platform::ByteSource& source);

// Writes the first width x height pixels of color_planes as a 24-bit BMP.
// 0 on success; -1 after printing why not.
int write_preview_bmp(int width, int height, const char* path);

}  // namespace cgreel::picture
