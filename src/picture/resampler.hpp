// Cuts the 128 : 88 window out of the picture and resamples it to 128 x 88.
#pragma once

#include <cstdint>

#include "picture/color_planes.hpp"
#include "picture/conversion_settings.hpp"
#include "picture/picture_rows.hpp"
#include "picture/resampler_window.hpp"

namespace cgreel::picture {

inline constexpr int plane_count = 3;
// A pixel's three channels in the lanes of one 64-bit word, the fourth lane
// unused.
inline constexpr int lanes_per_pixel = 4;

// Steps of 1/7 and 1/8 give a cell at most 8 positions, so at most 8 runs;
// steps of 1/4 and 1/5 give it at least 4.
inline constexpr int max_runs_per_cell = 8;
inline constexpr int fewest_positions_per_cell = 4;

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
    std::uint32_t lanes;  // where the slot's lanes start among the sums
};

struct ColumnSlots {
    bool spanned;
    std::int32_t first_column;
    int count;
    int runs_per_cell;
    CellRun runs[frame_width * max_runs_per_cell];
    // For two cells at once: each run's weight and the reciprocal of each
    // cell's number of positions, in the lanes of the pixel's channels.
    std::uint16_t pair_weights[frame_width / 2 * max_runs_per_cell][2 * lanes_per_pixel];
    std::uint16_t pair_reciprocals[frame_width / 2][2 * lanes_per_pixel];
    // Not spanned: where slot k lies from the row its sample row names, as
    // the column wraps into the rows before or after it.
    std::int64_t row_shift[max_axis_positions];
    std::int32_t column[max_axis_positions];
};

// How the resampler sums and divides: plain loops, or SSE2's 16-bit lanes
// where the build's target has them, as every x86-64 processor does. The
// results are the same.
enum class ResamplerPath { plain, sse2 };

bool resampler_path_available(ResamplerPath path);
ResamplerPath fastest_resampler_path();

// Room for the vertical sums of three planes, or of the three channels of
// stored pixels side by side; one more, so that the three lanes of the last
// slot can be read as one 64-bit word.
inline constexpr int lane_padding = 1;

// Everything a layout depends on. A run's pictures mostly share their size
// and window, and then share the layout too.
struct LayoutKey {
    std::int32_t width;
    std::int32_t height;
    std::int32_t area_loop;
    float area;
    float xpos;
    float ypos;
    int lanes_per_slot;
    ResamplerPath path;
    bool operator==(const LayoutKey&) const = default;
};

struct ResamplerWork {
    ResamplerPath path = fastest_resampler_path();
    bool laid_out = false;
    LayoutKey layout_key;  // of the layout last made, the picture's size too
    RowSpan rows_read;     // by that layout
    // Of each output row: its first sample row among the rows' runs, and
    // the rows of the picture that its samples read.
    int first_run_of_row[frame_height];
    RowSpan rows_of_row[frame_height];
    SampleAxis columns;
    SampleAxis rows;
    ColumnSlots slots;
    // The vertical sums of the current output row: a cell spans at most 8
    // positions of 255, so 16 bits hold them. Planes: plane p's sums from
    // p x max_slots on. Stored pixels: slot k's channels at 3k, 3k + 1 and
    // 3k + 2.
    std::uint16_t sums[plane_count * max_slots + lane_padding];
    // The sums of planes with the three planes side by side in 16-bit lanes
    // of one word (the fourth lane 0), as stored pixels have them already: a
    // pixel's total is at most 64 samples of 255, so the lanes never carry
    // into each other, and the horizontal pass weights all three planes with
    // one multiplication.
    std::uint16_t slot_lanes[lanes_per_pixel * max_slots];
    // The result is built apart: written into the planes at once, it would
    // overwrite pixels that later rows still read. Each pixel's means in
    // the order of its lanes.
    std::uint8_t mean_lanes[frame_pixels * lanes_per_pixel];
};

// Places the window of a width x height picture and lays out its samples;
// returns the rows that they read.
RowSpan lay_out_window(ResamplerWork& work, std::int32_t width, std::int32_t height,
                       const ConversionSettings& settings);

// The same an output row at a time, in any order, from rows that hold at
// least those rows_of_output_row names for it; once every row has been
// made, put_resampled_rows puts them into the planes.
RowSpan rows_of_output_row(const ResamplerWork& work, int y);
void resample_output_row(ResamplerWork& work, const PictureRows& rows, int y);
void put_resampled_rows(const ResamplerWork& work, ColorPlanes& planes, ChannelOrder order);

// The same from the picture in planes, in place.
void resample_window(ResamplerWork& work, ColorPlanes& planes, const ConversionSettings& settings);

}  // namespace cgreel::picture
