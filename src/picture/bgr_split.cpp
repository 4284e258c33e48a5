/*
 * Deals interleaved pixel bytes out to three planes in byte order; the caller's choice of pointers
 * decides which colour each plane holds.
 */
#include "picture/bgr_split.hpp"

#include "picture/picture_rows.hpp"

namespace cgreel::picture {

void split_bgr(const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue, std::uint8_t* green,
               std::uint8_t* red) {
    for (std::int32_t x = 0; x < count; ++x) {
        blue[x] = bgr[bytes_per_stored_pixel * x];
        green[x] = bgr[bytes_per_stored_pixel * x + 1];
        red[x] = bgr[bytes_per_stored_pixel * x + 2];
    }
}

}  // namespace cgreel::picture
