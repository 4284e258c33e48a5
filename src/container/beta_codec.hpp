// BETA frames: two pixels a byte, which the writer packs and the reader and
// --unpack take apart again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/level_frame.hpp"

namespace cgreel::container {

void pack_beta_frame(const LevelFrame& frame, std::uint8_t* destination);
void unpack_beta_frame(const std::uint8_t* bytes, LevelFrame& frame);

// The byte of a BETA frame's data that holds the pixel.
std::size_t beta_byte_of_pixel(int pixel);

}  // namespace cgreel::container
