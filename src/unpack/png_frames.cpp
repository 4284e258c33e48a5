/*
 * Converts frames of levels to greys in the caller's work buffer and passes that buffer to the PNG
 * writer. A sheet places its frames by index in a grid, using the sheet's width as the stride.
 * Each call overwrites the buffer, so one PngWork serves one picture at a time.
 */
#include "unpack/png_frames.hpp"

#include <cstring>

#include "unpack/png_encoder.hpp"

namespace cgreel::unpack {
namespace {

void put_frame_greys(const LevelFrame& frame, std::uint8_t* greys, int stride) {
    for (int y = 0; y < frame_height; ++y) {
        std::uint8_t* row = greys + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* levels = frame.levels + y * frame_width;
        for (int x = 0; x < frame_width; ++x) row[x] = grey_of_level(levels[x]);
    }
}

// Needs count of at least 1. 3 frames give 3 * 128 + 2 * 2 = 388 pixels; from 10 frames on the
// width stays 1298.
int sheet_width(int count) {
    const int columns = count < sheet_columns ? count : sheet_columns;
    return columns * frame_width + (columns - 1) * sheet_gap;
}

int sheet_height(int count) {
    const int rows = (count + sheet_columns - 1) / sheet_columns;
    return rows * frame_height + (rows - 1) * sheet_gap;
}

}  // namespace

platform::WriteResult write_frame_png(PngWork& work, platform::FileLayer& files, const char* path,
                                      const LevelFrame& frame) {
    put_frame_greys(frame, work.greys, frame_width);
    return write_grey_png(files, path, {work.greys, frame_width, frame_height}, min_scale, work.wide_row);
}

platform::WriteResult write_contact_sheet(PngWork& work, platform::FileLayer& files, const char* path,
                                          const LevelFrame* const* frames, int count, int scale) {
    const int width = sheet_width(count);
    const int height = sheet_height(count);
    // Filling first leaves the gaps and unused places grey, since frames cover only their own
    // pixels.
    std::memset(work.greys, sheet_gap_grey, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int k = 0; k < count; ++k) {
        // Frame 12 lands in column 2 of row 1, at x = 260 and y = 90.
        const int x = k % sheet_columns * (frame_width + sheet_gap);
        const int y = k / sheet_columns * (frame_height + sheet_gap);
        put_frame_greys(*frames[k], work.greys + static_cast<std::ptrdiff_t>(y) * width + x, width);
    }
    return write_grey_png(files, path, {work.greys, width, height}, scale, work.wide_row);
}

}  // namespace cgreel::unpack
