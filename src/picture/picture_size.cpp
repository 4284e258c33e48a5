/*
 * Answers whether a picture fits the planes and, if not, what scale or block side brings it within
 * them, by pure arithmetic on its sides.
 */
#include "picture/picture_size.hpp"

namespace cgreel::picture {
namespace {

bool fits_when_divided(std::int64_t width, std::int64_t height, std::int64_t eighths, std::int64_t divisor) {
    return ceil_div(width * eighths, divisor) * ceil_div(height * eighths, divisor) <= max_picture_pixels;
}

}  // namespace

// Divides instead of multiplying, so huge sides cannot overflow; the width test keeps the divisor
// above zero.
bool fits_the_planes(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && height <= max_picture_pixels / width;
}

// Pixels are judged before sides: 300,000 by 1,000 is refused for pixels, though its width is too
// long too.
LargeReason too_large_to_read(std::int64_t width, std::int64_t height) {
    if (fits_the_planes(width, height)) return LargeReason::none;
    if (height > max_readable_pixels / width) return LargeReason::pixels;
    if (width > max_reduced_side || height > max_reduced_side) return LargeReason::side;
    return LargeReason::none;
}

int jpeg_scale_eighths(std::int64_t width, std::int64_t height) {
    for (int eighths = full_scale; eighths > 1; --eighths) {
        if (fits_when_divided(width, height, eighths, full_scale)) return eighths;
    }
    return 1;
}

int reduction_factor(std::int64_t width, std::int64_t height) {
    if (fits_the_planes(width, height)) return 1;
    // Sides round up, so 1001 at factor 2 counts as 501.
    int factor = 2;
    while (!fits_when_divided(width, height, 1, factor)) ++factor;
    return factor;
}

}  // namespace cgreel::picture
