// A picture larger than the planes brought within them: each pixel of the
// result is the mean of a square block of the picture's pixels, blocks
// counted from its top-left corner, the last column and row of blocks cut
// short by the picture's edges. Rows come one at a time, top row first or
// bottom row first, so that only one row of blocks is ever summed.
#pragma once

#include <cstdint>

#include "picture/decode_arena.hpp"

namespace cgreel::picture {

struct BlockMeans {
    std::int32_t width;   // of the picture taken
    std::int32_t height;
    std::int32_t factor;  // a block's side
    std::int32_t block_row;   // the row of blocks being summed, or -1
    std::int32_t rows_summed;  // of its pixel rows
    std::int32_t rows_taken;   // in all
    std::uint32_t* sums;  // of the blocks of the current row of blocks, three channels each
    std::uint8_t* means;  // the result, three bytes a pixel (red, green, blue), top row first
};

inline std::int32_t reduced_side(std::int32_t side, std::int32_t factor) { return (side + factor - 1) / factor; }

// Takes its memory from the arena; false when there is not enough.
bool start_block_means(BlockMeans& blocks, DecodeArena& arena, std::int32_t width, std::int32_t height,
                       std::int32_t factor);

// Row y of the picture, counted from the top, three bytes a pixel (red,
// green, blue). Rows come in order, from the top down or from the bottom
// up, each once.
void take_row(BlockMeans& blocks, std::int32_t y, const std::uint8_t* row);

// The means of the last row of blocks; true when every row was taken.
bool finish_block_means(BlockMeans& blocks);

}  // namespace cgreel::picture
