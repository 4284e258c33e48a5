// Frames as 8-bit greyscale PNG pictures: one frame alone, or every frame of
// a container side by side on one contact sheet.
#pragma once

#include <cstdint>

#include "common/level_frame.hpp"
#include "platform/files.hpp"
#include "unpack/picture_scale.hpp"

namespace cgreel::unpack {

inline constexpr int sheet_columns = 10;
inline constexpr int sheet_gap = 2;
inline constexpr std::uint8_t sheet_gap_grey = 128;
inline constexpr int max_sheet_rows = (max_frames + sheet_columns - 1) / sheet_columns;
inline constexpr int max_sheet_width = sheet_columns * frame_width + (sheet_columns - 1) * sheet_gap;
inline constexpr int max_sheet_height = max_sheet_rows * frame_height + (max_sheet_rows - 1) * sheet_gap;

struct PngWork {
    std::uint8_t greys[max_sheet_width * max_sheet_height];
    std::uint8_t wide_row[max_sheet_width * max_scale];  // one row of an enlarged sheet
};

platform::WriteResult write_frame_png(PngWork& work, platform::FileLayer& files, const char* path,
                                      const LevelFrame& frame);

// frames in order, count from 1 to 500, sheet_columns to a row with
// sheet_gap pixels of sheet_gap_grey between them and around the unused
// places of the last row; the whole sheet then scale times as large
// (min_scale to max_scale).
platform::WriteResult write_contact_sheet(PngWork& work, platform::FileLayer& files, const char* path,
                                          const LevelFrame* const* frames, int count, int scale);

}  // namespace cgreel::unpack
