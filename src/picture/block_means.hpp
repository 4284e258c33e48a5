// A picture larger than the planes brought within them: each pixel of the
// result is the mean of a square block of the picture's pixels, blocks
// counted from its top-left corner, the last column and row of blocks cut
// short by the picture's edges. Rows come one at a time, top row first, so
// that only one row of blocks is ever summed.
#pragma once

#include <cstdint>

#include "picture/decode_arena.hpp"

namespace cgreel::picture {

struct BlockMeans {
    std::int32_t width;   // of the picture taken
    std::int32_t height;
    std::int32_t factor;  // a block's side
    std::int32_t rows_taken;
    std::uint32_t* sums;  // of the blocks of the current row of blocks, three channels each
    std::uint8_t* means;  // the result, three bytes a pixel (red, green, blue), top row first
};

inline std::int32_t reduced_side(std::int32_t side, std::int32_t factor) { return (side + factor - 1) / factor; }

// Takes its memory from the arena; false when there is not enough.
bool start_block_means(BlockMeans& blocks, DecodeArena& arena, std::int32_t width, std::int32_t height,
                       std::int32_t factor);

// The next row, three bytes a pixel (red, green, blue).
void take_row(BlockMeans& blocks, const std::uint8_t* row);

}  // namespace cgreel::picture
