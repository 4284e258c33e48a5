// PNG and JPEG decoding by stb_image, every allocation in the caller's arena.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/decode_arena.hpp"

namespace cgreel::picture {

struct DecodedSize {
    int width;
    int height;
};

// False when the bytes do not start a PNG or JPEG the decoder takes.
bool read_encoded_size(DecodeArena& arena, const std::uint8_t* bytes, std::size_t size, DecodedSize& picture_size);

// 8-bit samples, top row first, channels per pixel: 1 grey, 2 grey and
// alpha, 3 RGB, 4 RGBA. Null when the picture does not decode; the samples
// live in the arena until its next reset.
const std::uint8_t* decode_encoded_picture(DecodeArena& arena, const std::uint8_t* bytes, std::size_t size,
                                           DecodedSize& picture_size, int& channels);

}  // namespace cgreel::picture
