#include "picture/block_means.hpp"

#include <algorithm>
#include <cstring>

namespace cgreel::picture {
namespace {

constexpr int channels = 3;

std::size_t sums_size(const BlockMeans& blocks) {
    return static_cast<std::size_t>(reduced_side(blocks.width, blocks.factor)) * channels;
}

// The means of the row of blocks just summed, each over as many pixels as
// its block holds: (sum + n / 2) / n.
void put_block_row(BlockMeans& blocks) {
    const std::int32_t block_row = (blocks.rows_taken - 1) / blocks.factor;
    const std::int32_t rows = blocks.rows_taken - block_row * blocks.factor;
    const std::int32_t columns = reduced_side(blocks.width, blocks.factor);
    std::uint8_t* out = blocks.means + static_cast<std::size_t>(block_row) * static_cast<std::size_t>(columns) * channels;
    for (std::int32_t i = 0; i < columns; ++i) {
        const std::int32_t first = i * blocks.factor;
        const std::uint32_t count =
            static_cast<std::uint32_t>(std::min(blocks.width, first + blocks.factor) - first) *
            static_cast<std::uint32_t>(rows);
        for (int c = 0; c < channels; ++c) {
            const std::uint32_t sum = blocks.sums[static_cast<std::size_t>(i) * channels + c];
            out[static_cast<std::size_t>(i) * channels + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
    std::memset(blocks.sums, 0, sums_size(blocks) * sizeof *blocks.sums);
}

}  // namespace

bool start_block_means(BlockMeans& blocks, DecodeArena& arena, std::int32_t width, std::int32_t height,
                       std::int32_t factor) {
    blocks = {width, height, factor, 0, nullptr, nullptr};
    const std::size_t reduced_pixels = static_cast<std::size_t>(reduced_side(width, factor)) *
                                       static_cast<std::size_t>(reduced_side(height, factor));
    blocks.sums = static_cast<std::uint32_t*>(arena_allocate_zeroed(arena, sums_size(blocks), sizeof *blocks.sums));
    blocks.means = static_cast<std::uint8_t*>(arena_allocate(arena, reduced_pixels * channels));
    return blocks.sums != nullptr && blocks.means != nullptr;
}

void take_row(BlockMeans& blocks, const std::uint8_t* row) {
    std::uint32_t* sums = blocks.sums;
    for (std::int32_t first = 0; first < blocks.width; first += blocks.factor, sums += channels) {
        const std::int32_t end = std::min(blocks.width, first + blocks.factor);
        for (std::int32_t x = first; x < end; ++x, row += channels) {
            sums[0] += row[0];
            sums[1] += row[1];
            sums[2] += row[2];
        }
    }
    ++blocks.rows_taken;
    if (blocks.rows_taken % blocks.factor == 0 || blocks.rows_taken == blocks.height) put_block_row(blocks);
}

}  // namespace cgreel::picture
