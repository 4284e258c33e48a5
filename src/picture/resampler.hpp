// Cuts the 128 : 88 window out of the picture and resamples it to 128 x 88.
#pragma once

#include <cstdint>

#include "cgreel/records.hpp"
#include "picture/picture_rows.hpp"
#include "picture/resampler_window.hpp"

namespace cgreel::picture {

inline constexpr int plane_count = 3;

// Steps of 1/7 and 1/8 give a cell at most 8 positions, so at most 8 runs.
inline constexpr int max_runs_per_cell = 8;

// Every source column between the first and the last one sampled gets a
// slot, up to this many.
inline constexpr int max_slots = 4096;

// Which slot each column run reads. Spanned: slot k is source column
// first_column + k, every column between the first and last sampled one, so
// that a sampled row is one stretch of memory. Otherwise (columns spread
// wider than the slots) slot k is column run k. Every cell gets the same
// number of runs, the extra ones of weight 0, so that the loop over a
// cell's runs has a length known when it is compiled.
struct CellRun {
    std::uint32_t weight;
    std::int32_t slot;
};

struct ColumnSlots {
    bool spanned;
    std::int32_t first_column;
    int count;
    int runs_per_cell;
    CellRun runs[frame_width * max_runs_per_cell];
    // Not spanned: where slot k lies from the row its sample row names, as
    // the column wraps into the rows before or after it.
    std::int64_t row_shift[max_axis_positions];
    std::int32_t column[max_axis_positions];
};

// Room for the vertical sums of three planes, or of the three channels of
// stored pixels side by side; one more, so that the three lanes of the last
// slot can be read as one 64-bit word.
inline constexpr int lane_padding = 1;

struct ResamplerWork {
    std::int32_t width;  // of the picture laid out last
    std::int32_t height;
    SampleAxis columns;
    SampleAxis rows;
    ColumnSlots slots;
    // The vertical sums of the current output row: a cell spans at most 8
    // positions of 255, so 16 bits hold them. Planes: plane p's sums from
    // p x max_slots on. Stored pixels: slot k's channels at 3k, 3k + 1 and
    // 3k + 2.
    std::uint16_t sums[plane_count * max_slots + lane_padding];
    // The sums of planes with the three planes side by side in 16-bit lanes
    // of one word, as stored pixels have them already: a pixel's total is at
    // most 64 samples of 255, so the lanes never carry into each other, and
    // the horizontal pass weights all three planes with one multiplication.
    std::uint64_t slot_sums[max_slots];
    // The result is built apart: written into the planes at once, it would
    // overwrite pixels that later rows still read. One lane's means each.
    std::uint8_t means[plane_count][frame_pixels];
};

// Places the window of a width x height picture and lays out its samples;
// returns the rows that they read, for resample_rows.
RowSpan lay_out_window(ResamplerWork& work, std::int32_t width, std::int32_t height,
                       const ConversionSettings& settings);

// Resamples the picture of the last lay_out_window from its stored rows
// (those of the span it returned) into planes, 128 x 88.
void resample_rows(ResamplerWork& work, const PictureRows& rows, ColorPlanes& planes);

// The same from the picture in planes, in place.
void resample_window(ResamplerWork& work, ColorPlanes& planes, const ConversionSettings& settings);

}  // namespace cgreel::picture
