// Cuts the 128 : 88 window out of the picture and resamples it to 128 x 88.
#pragma once

#include <cstdint>

#include "cgreel/records.hpp"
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
};

struct ResamplerWork {
    SampleAxis columns;
    SampleAxis rows;
    ColumnSlots slots;
    // Each plane's vertical sums of the current output row: a cell spans at
    // most 8 positions of 255, so 16 bits hold them.
    std::uint16_t plane_sums[plane_count][max_slots];
    // The same sums with the three planes side by side in 16-bit lanes of
    // one word: a pixel's total is at most 64 samples of 255, so the lanes
    // never carry into each other, and the horizontal pass weights all three
    // planes with one multiplication.
    std::uint64_t slot_sums[max_slots];
    // The result is built apart: written into the planes at once, it would
    // overwrite pixels that later rows still read.
    std::uint8_t means[plane_count][frame_pixels];
};

void resample_window(ResamplerWork& work, ColorPlanes& planes, const ConversionSettings& settings);

}  // namespace cgreel::picture
