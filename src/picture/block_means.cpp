/*
 * Shrinks a picture by averaging square blocks while its rows stream past. start_block_means takes
 * both buffers from the arena, then take_row adds each pixel row to the sums of the current row of
 * blocks. A row belonging to another row of blocks first has the finished sums divided into means.
 * finish_block_means must follow the last row, since nothing else writes out the final sums.
 */
#include "picture/block_means.hpp"

#include <algorithm>
#include <cstring>

namespace cgreel::picture {
namespace {

constexpr int channels = 3;

std::size_t sums_size(const BlockMeans& blocks) {
    return static_cast<std::size_t>(reduced_side(blocks.width, blocks.factor)) * channels;
}

// The means of the row of blocks summed so far, each over as many pixels as
// its block holds: (sum + n / 2) / n.
void put_block_row(BlockMeans& blocks) {
    // Still -1 before the first row is taken, when there are no sums to divide.
    if (blocks.block_row < 0) return;
    const std::int32_t columns = reduced_side(blocks.width, blocks.factor);
    std::uint8_t* out =
        blocks.means + static_cast<std::size_t>(blocks.block_row) * static_cast<std::size_t>(columns) * channels;
    for (std::int32_t i = 0; i < columns; ++i) {
        const std::int32_t first = i * blocks.factor;
        // With width 10 and factor 4, the third block starts at 8 and is 2 wide; over 4 rows count
        // is 8, and a sum of 1020 gives (1020 + 4) / 8 = 128.
        const std::uint32_t count = static_cast<std::uint32_t>(std::min(blocks.width, first + blocks.factor) - first) *
                                    static_cast<std::uint32_t>(blocks.rows_summed);
        for (int c = 0; c < channels; ++c) {
            const std::uint32_t sum = blocks.sums[static_cast<std::size_t>(i) * channels + c];
            out[static_cast<std::size_t>(i) * channels + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
    std::memset(blocks.sums, 0, sums_size(blocks) * sizeof *blocks.sums);
    blocks.rows_summed = 0;
}

}  // namespace

bool start_block_means(BlockMeans& blocks, DecodeArena& arena, std::int32_t width, std::int32_t height,
                       std::int32_t factor) {
    blocks = {width, height, factor, -1, 0, 0, nullptr, nullptr};
    const std::size_t reduced_pixels = static_cast<std::size_t>(reduced_side(width, factor)) *
                                       static_cast<std::size_t>(reduced_side(height, factor));
    blocks.sums = static_cast<std::uint32_t*>(arena_allocate_zeroed(arena, sums_size(blocks), sizeof *blocks.sums));
    blocks.means = static_cast<std::uint8_t*>(arena_allocate(arena, reduced_pixels * channels));
    return blocks.sums != nullptr && blocks.means != nullptr;
}

void take_row(BlockMeans& blocks, std::int32_t y, const std::uint8_t* row) {
    const std::int32_t block_row = y / blocks.factor;
    // Tests for a change, not an increase, so bottom-up rows work too; returning to an earlier row
    // of blocks would overwrite its means.
    if (block_row != blocks.block_row) {
        put_block_row(blocks);
        blocks.block_row = block_row;
    }
    std::uint32_t* sums = blocks.sums;
    for (std::int32_t first = 0; first < blocks.width; first += blocks.factor, sums += channels) {
        const std::int32_t end = std::min(blocks.width, first + blocks.factor);
        for (std::int32_t x = first; x < end; ++x, row += channels) {
            sums[0] += row[0];
            sums[1] += row[1];
            sums[2] += row[2];
        }
    }
    ++blocks.rows_summed;
    ++blocks.rows_taken;
}

bool finish_block_means(BlockMeans& blocks) {
    put_block_row(blocks);
    return blocks.rows_taken == blocks.height;
}

}  // namespace cgreel::picture
