// A picture of three bytes a pixel kept in the rows its file or its decoder
// stored, so that the resampler reads them where they are instead of from
// planes split out of them first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgreel::picture {

// The bytes of each pixel: BMP's order, or the PNG and JPEG decoder's.
enum class ChannelOrder { bgr, rgb };

inline constexpr int bytes_per_stored_pixel = 3;

// Rows first to end - 1, counted from the top row.
struct RowSpan {
    std::int32_t first;
    std::int32_t end;
};

struct PictureRows {
    std::int32_t width;
    std::int32_t height;
    ChannelOrder order;
    std::size_t row_bytes;  // from one stored row to the next, padding included
    bool bottom_up;         // the bottom row stored first
    RowSpan span;           // the rows that were read; no other row may be looked at
    const std::uint8_t* bytes;  // the first stored row of the span
};

// Rows of red, green and blue, top row first, every one of them in memory:
// a decoder's picture, or a reduced one.
inline PictureRows rgb_rows_in_memory(std::int32_t width, std::int32_t height, const std::uint8_t* bytes) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * bytes_per_stored_pixel;
    return {width, height, ChannelOrder::rgb, row_bytes, false, {0, height}, bytes};
}

// The first pixel of row, which lies in the span.
inline const std::uint8_t* row_at(const PictureRows& rows, std::int64_t row) {
    const std::int64_t stored = rows.bottom_up ? rows.span.end - 1 - row : row - rows.span.first;
    return rows.bytes + static_cast<std::size_t>(stored) * rows.row_bytes;
}

}  // namespace cgreel::picture
