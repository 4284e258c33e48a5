// BMP pictures in and out of the working colour planes.
#pragma once

#include "cgreel/records.hpp"
#include "platform/byte_source.hpp"

namespace cgreel::picture {

extern ColorPlanes color_planes;

// Reads the BMP at path into color_planes. 0 on success; -1 after printing
// the path and the reason, with color_planes unchanged.
int load_bmp(const char* path);

// The same from an open source; path is only shown in messages.
int load_bmp_from_source(platform::ByteSource& source, const char* path);

// Writes the first width x height pixels of color_planes as a 24-bit BMP.
// 0 on success; -1 after printing why not.
int write_preview_bmp(int width, int height, const char* path);

}  // namespace cgreel::picture
