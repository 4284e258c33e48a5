// How large a picture may be, and how one larger than the planes is brought
// within them: JPEG by decoding at a smaller scale, any picture by the means
// of square blocks.
#pragma once

#include <cstdint>

#include "common/limits.hpp"

namespace cgreel::picture {

// Above the planes, a picture is read only up to this many pixels and with
// neither side longer than the longest the reduction keeps in its rows.
inline constexpr std::int64_t max_readable_pixels = 268'435'456;
inline constexpr std::int64_t max_reduced_side = 65'535;

// Pictures that are kept whole before they are reduced: an interlaced PNG,
// whose passes each cover the whole picture, and the indices of an RLE BMP,
// whose runs may move anywhere.
inline constexpr std::int64_t max_whole_reduced_pixels = 67'108'864;

// A progressive or multi-scan JPEG keeps every coefficient until its last
// scan.
inline constexpr std::int64_t max_coefficient_bytes = std::int64_t{256} << 20;

// Why a picture is too large to read.
enum class LargeReason {
    none,
    pixels,        // more than max_readable_pixels
    side,          // larger than the planes, with a side longer than max_reduced_side
    coefficients,  // a multi-scan JPEG whose coefficients take more than max_coefficient_bytes
    interlaced,    // an interlaced PNG above max_whole_reduced_pixels
    rle,           // an RLE BMP above max_whole_reduced_pixels
    alpha_stream,  // a BMP with alpha above the planes, from a stream that cannot be read twice
};

// JPEG decodes at eighths of its size.
inline constexpr int full_scale = 8;

bool fits_the_planes(std::int64_t width, std::int64_t height);

// Why a PNG or JPEG of that size is too large to read at all, or none
// (width and height at least 1).
LargeReason too_large_to_read(std::int64_t width, std::int64_t height);

inline std::int64_t ceil_div(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

// The most eighths, 1 to 8, at which a JPEG's decoded size fits the planes;
// 1 when not even an eighth fits.
int jpeg_scale_eighths(std::int64_t width, std::int64_t height);

// The smallest block side, 2 or more, whose block means fit the planes; 1
// for a picture that fits already.
int reduction_factor(std::int64_t width, std::int64_t height);

}  // namespace cgreel::picture
