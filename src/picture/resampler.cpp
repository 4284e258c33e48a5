// Every window value is stored in single precision, but each formula is
// evaluated in double precision from the stored operands and rounded once:
// hence the explicit widening of every operand below.
#include "picture/resampler.hpp"

#include <array>
#include <cstring>
#include <utility>


namespace cgreel::picture {
namespace {

struct StepChoice {
    double min_radius_x;
    double min_radius_y;
    float step;
};

// The last row whose radius is reached decides; the vertical radii are the
// horizontal ones times 88/128.
constexpr float coarsest_step = 0.25f;
constexpr StepChoice finer_steps[] = {
    {160.0, 110.0, 0.2f},
    {192.0, 132.0, static_cast<float>(1.0 / 6.0)},
    {224.0, 154.0, static_cast<float>(1.0 / 7.0)},
    {256.0, 176.0, 0.125f},
};

// Sample coordinates beyond this only ever address pixels outside the
// picture; the bound keeps the conversion to an integer defined.
constexpr double coordinate_bound = 1 << 30;

double wide(float value) { return static_cast<double>(value); }

float step_for(float radius, double StepChoice::*min_radius) {
    float step = coarsest_step;
    for (const StepChoice& choice : finer_steps) {
        if (wide(radius) >= choice.*min_radius) step = choice.step;
    }
    return step;
}

std::int32_t truncate_coordinate(float value) {
    double v = wide(value);
    if (!(v > -coordinate_bound)) return static_cast<std::int32_t>(-coordinate_bound);
    if (!(v < coordinate_bound)) return static_cast<std::int32_t>(coordinate_bound);
    return static_cast<std::int32_t>(v);
}

// The window is pushed back inside the picture, the vertical tests first.
void keep_window_inside(WindowPlacement& window, std::int32_t width, std::int32_t height) {
    if (static_cast<double>(height) < wide(window.centre_y) + wide(window.radius_y)) {
        window.centre_y = static_cast<float>(static_cast<double>(height) - wide(window.radius_y));
    }
    if (wide(window.centre_y) - wide(window.radius_y) < 0.0) {
        window.centre_y = static_cast<float>(0.0 + wide(window.radius_y));
    }
    if (static_cast<double>(width) < wide(window.centre_x) + wide(window.radius_x)) {
        window.centre_x = static_cast<float>(static_cast<double>(width) - wide(window.radius_x));
    }
    if (wide(window.centre_x) - wide(window.radius_x) < 0.0) {
        window.centre_x = static_cast<float>(0.0 + wide(window.radius_x));
    }
}

// Slots are worked through sixteen at a time, as a fixed length vectorises
// at -O2 as well.
constexpr int block_columns = 16;
static_assert(max_slots % block_columns == 0);

constexpr int lane_bits = 16;
constexpr std::uint64_t lane_mask = 0xFFFF;

std::uint64_t in_lane(std::uint32_t value, int plane) {
    return std::uint64_t{value} << (lane_bits * plane);
}

std::uint32_t lane_of(std::uint64_t lanes, int plane) {
    return static_cast<std::uint32_t>(lanes >> (lane_bits * plane) & lane_mask);
}

void choose_slots(const SampleAxis& columns, ColumnSlots& slots) {
    std::int32_t low = columns.run_source[0];
    std::int32_t high = low;
    slots.runs_per_cell = 0;
    for (int i = 0; i < columns.run_count; ++i) {
        low = columns.run_source[i] < low ? columns.run_source[i] : low;
        high = columns.run_source[i] > high ? columns.run_source[i] : high;
    }
    for (int x = 0; x < frame_width; ++x) {
        if (columns.runs_per_cell[x] > slots.runs_per_cell) slots.runs_per_cell = columns.runs_per_cell[x];
    }
    const std::int64_t span = std::int64_t{high} - low + 1;
    slots.spanned = span <= max_slots;
    slots.first_column = low;
    slots.count = slots.spanned ? static_cast<int>(span) : columns.run_count;
}

void pad_cell_runs(const SampleAxis& columns, ColumnSlots& slots) {
    int i = 0;
    int t = 0;
    for (int x = 0; x < frame_width; ++x) {
        for (int r = 0; r < slots.runs_per_cell; ++r, ++t) {
            const bool padding = r >= columns.runs_per_cell[x];
            slots.runs[t].slot = padding ? 0 : slots.spanned ? columns.run_source[i] - slots.first_column : i;
            slots.runs[t].weight = padding ? 0 : static_cast<std::uint32_t>(columns.run_weight[i]);
            i += padding ? 0 : 1;
        }
    }
}

// The sums never overlap the picture's bytes; saying so lets each block of
// sixteen vectorise wherever the function is inlined (GCC, Clang and MSVC
// all read __restrict).
void add_weighted(std::uint16_t* __restrict sums, const std::uint8_t* __restrict bytes, std::int64_t count,
                  std::uint16_t weight) {
    std::int64_t k = 0;
    for (; k + block_columns <= count; k += block_columns) {
        for (int b = 0; b < block_columns; ++b) {
            sums[k + b] = static_cast<std::uint16_t>(sums[k + b] + weight * bytes[k + b]);
        }
    }
    for (; k < count; ++k) sums[k] = static_cast<std::uint16_t>(sums[k] + weight * bytes[k]);
}

std::int64_t clamp_to_slots(const ColumnSlots& slots, std::int64_t value) {
    const std::int64_t count = slots.count;
    return value < 0 ? 0 : value > count ? count : value;
}

// A sample outside the picture adds nothing (it counts as black); in a
// spanned row those are the slots before index 0 and from pixels on.
void add_spanned_row(const ColumnSlots& slots, std::uint16_t* sums, const std::uint8_t* plane, std::int64_t pixels,
                     std::int64_t row_start, std::uint16_t weight) {
    const std::int64_t slot_zero = row_start + slots.first_column;
    const std::int64_t low = clamp_to_slots(slots, -slot_zero);
    const std::int64_t high = clamp_to_slots(slots, pixels - slot_zero);
    if (low < high) add_weighted(sums + low, plane + (slot_zero + low), high - low, weight);
}

void add_gathered_row(const ColumnSlots& slots, const SampleAxis& columns, std::uint16_t* sums,
                      const std::uint8_t* plane, std::int64_t pixels, std::int64_t row_start, std::uint16_t weight) {
    for (int k = 0; k < slots.count; ++k) {
        const std::uint64_t s = static_cast<std::uint64_t>(row_start + columns.run_source[k]);
        if (s < static_cast<std::uint64_t>(pixels)) sums[k] = static_cast<std::uint16_t>(sums[k] + weight * plane[s]);
    }
}

// Row runs first_run onwards make up output row y.
void sum_cell_rows(const ResamplerWork& work, std::uint16_t* sums, const std::uint8_t* plane, std::int64_t width,
                   std::int64_t pixels, int first_run, int y) {
    const ColumnSlots& slots = work.slots;
    const SampleAxis& rows = work.rows;
    std::memset(sums, 0, static_cast<std::size_t>(slots.count) * sizeof sums[0]);
    for (int j = first_run; j < first_run + rows.runs_per_cell[y]; ++j) {
        const std::int64_t row_start = std::int64_t{rows.run_source[j]} * width;
        const std::uint16_t weight = static_cast<std::uint16_t>(rows.run_weight[j]);
        if (slots.spanned) {
            add_spanned_row(slots, sums, plane, pixels, row_start, weight);
        } else {
            add_gathered_row(slots, work.columns, sums, plane, pixels, row_start, weight);
        }
    }
}

// Whole blocks, so that the loop vectorises at -O2 too: the slots past the
// count are never read.
void put_planes_side_by_side(ResamplerWork& work) {
    const auto& plane_sums = work.plane_sums;
    for (int k = 0; k < work.slots.count; k += block_columns) {
        for (int b = k; b < k + block_columns; ++b) {
            work.slot_sums[b] = in_lane(plane_sums[0][b], 0) | in_lane(plane_sums[1][b], 1) | in_lane(plane_sums[2][b], 2);
        }
    }
}

// Division by a count from 16 to 64 as a multiplication: with
// m = ceil(2^shift / count), (sum * m) >> shift is the exact quotient while
// largest sum * largest count < 2^shift.
constexpr int reciprocal_shift = 21;
constexpr std::uint32_t largest_count = max_runs_per_cell * max_runs_per_cell;
constexpr std::uint32_t largest_sum = largest_count * 255;
static_assert(largest_sum * largest_count < (std::uint32_t{1} << reciprocal_shift));

struct Reciprocals {
    std::uint32_t of[largest_count + 1];
};

constexpr Reciprocals make_reciprocals() {
    Reciprocals table{};
    for (std::uint32_t count = 1; count <= largest_count; ++count) {
        table.of[count] = ((std::uint32_t{1} << reciprocal_shift) + count - 1) / count;
    }
    return table;
}

constexpr Reciprocals reciprocals_of_counts = make_reciprocals();

// Every sample adds 1 to its pixel's count, so the count is the product
// of its column's and its row's number of positions.
template <int runs>
void store_row_means(ResamplerWork& work, int y) {
    const SampleAxis& columns = work.columns;
    const SampleAxis& rows = work.rows;
    const std::uint64_t* slot_sums = work.slot_sums;
    const CellRun* cell = work.slots.runs;
    for (int x = 0; x < frame_width; ++x, cell += runs) {
        std::uint64_t totals = 0;
        for (int r = 0; r < runs; ++r) totals += std::uint64_t{cell[r].weight} * slot_sums[cell[r].slot];
        const std::uint32_t reciprocal = reciprocals_of_counts.of[columns.per_cell[x] * rows.per_cell[y]];
        for (int p = 0; p < plane_count; ++p) {
            work.means[p][y * frame_width + x] = static_cast<std::uint8_t>(lane_of(totals, p) * reciprocal >> reciprocal_shift);
        }
    }
}

using RowMeans = void (*)(ResamplerWork& work, int y);

template <int... runs>
constexpr std::array<RowMeans, sizeof...(runs)> row_means_by_runs(std::integer_sequence<int, runs...>) {
    return {&store_row_means<runs>...};
}

// Indexed by the number of runs per cell.
constexpr std::array<RowMeans, max_runs_per_cell + 1> store_row_means_for =
    row_means_by_runs(std::make_integer_sequence<int, max_runs_per_cell + 1>{});

// Each output row sums its source rows column by column first, then its
// cells' columns: the sums are whole numbers, so the order does not matter.
void average_samples(ResamplerWork& work, ColorPlanes& planes) {
    std::uint8_t* const color[plane_count] = {planes.red, planes.green, planes.blue};
    const std::int64_t width = planes.width;
    const std::int64_t pixels = width * planes.height;
    choose_slots(work.columns, work.slots);
    pad_cell_runs(work.columns, work.slots);
    const RowMeans store_means_of_row = store_row_means_for[static_cast<std::size_t>(work.slots.runs_per_cell)];
    int first_run = 0;
    for (int y = 0; y < frame_height; ++y) {
        for (int p = 0; p < plane_count; ++p) {
            sum_cell_rows(work, work.plane_sums[p], color[p], width, pixels, first_run, y);
        }
        put_planes_side_by_side(work);
        store_means_of_row(work, y);
        first_run += work.rows.runs_per_cell[y];
    }
    for (int p = 0; p < plane_count; ++p) std::memcpy(color[p], work.means[p], frame_pixels);
}

}  // namespace

WindowPlacement place_window(std::int32_t width, std::int32_t height, const ConversionSettings& settings) {
    WindowPlacement window{};
    window.half_width = static_cast<float>(static_cast<double>(width) / 2.0);
    window.half_height = static_cast<float>(static_cast<double>(height) / 2.0);
    window.radius_x = static_cast<float>(wide(window.half_width) * wide(settings.area));
    window.radius_y = static_cast<float>(wide(window.half_width) * wide(settings.area) *
                                         frame_height / frame_width);
    window.centre_y = static_cast<float>(wide(window.half_height) * wide(settings.ypos) +
                                         wide(window.half_height));
    window.centre_x = static_cast<float>(wide(window.half_width) * wide(settings.xpos) +
                                         wide(window.half_width));
    if (settings.area_loop == 0) keep_window_inside(window, width, height);
    window.step_x = step_for(window.radius_x, &StepChoice::min_radius_x);
    window.step_y = step_for(window.radius_y, &StepChoice::min_radius_y);
    return window;
}

void lay_out_axis(SampleAxis& axis, int cells, float step, float radius, float centre) {
    const double half = cells / 2;
    axis.count = 0;
    axis.run_count = 0;
    std::memset(axis.per_cell, 0, sizeof axis.per_cell);
    std::memset(axis.runs_per_cell, 0, sizeof axis.runs_per_cell);
    for (float position = 0.0f; wide(position) < cells && axis.count < max_axis_positions;
         position = static_cast<float>(wide(position) + wide(step))) {
        float source = static_cast<float>((wide(position) - half) * wide(radius) / half + wide(centre));
        const std::int32_t cell = static_cast<std::int32_t>(position);
        const std::int32_t column = truncate_coordinate(source);
        axis.cell[axis.count] = cell;
        axis.source[axis.count] = column;
        ++axis.per_cell[cell];
        ++axis.count;
        const int last = axis.run_count - 1;
        if (last >= 0 && axis.run_cell[last] == cell && axis.run_source[last] == column) {
            ++axis.run_weight[last];
            continue;
        }
        axis.run_cell[axis.run_count] = cell;
        axis.run_source[axis.run_count] = column;
        axis.run_weight[axis.run_count] = 1;
        ++axis.runs_per_cell[cell];
        ++axis.run_count;
    }
}

void resample_window(ResamplerWork& work, ColorPlanes& planes, const ConversionSettings& settings) {
    const WindowPlacement window = place_window(planes.width, planes.height, settings);
    lay_out_axis(work.columns, frame_width, window.step_x, window.radius_x, window.centre_x);
    lay_out_axis(work.rows, frame_height, window.step_y, window.radius_y, window.centre_y);
    average_samples(work, planes);
    planes.width = frame_width;
    planes.height = frame_height;
}

}  // namespace cgreel::picture
