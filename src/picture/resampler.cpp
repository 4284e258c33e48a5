// Every window value is stored in single precision, but each formula is
// evaluated in double precision from the stored operands and rounded once:
// hence the explicit widening of every operand below.
#include "picture/resampler.hpp"

#include <cstring>

#include "picture/resampler_window.hpp"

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

struct PixelSums {
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
};

PixelSums sums[frame_pixels];
SampleAxis columns;
SampleAxis rows;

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

// Each cell's samples of one source row are summed in registers and
// stored once; a run stands for as many samples as its weight.
void accumulate_samples(const ColorPlanes& planes) {
    std::memset(sums, 0, sizeof sums);
    const std::int64_t width = planes.width;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width * planes.height);
    for (int j = 0; j < rows.run_count; ++j) {
        const std::int64_t row_start = static_cast<std::int64_t>(rows.run_source[j]) * width;
        const std::uint32_t row_weight = static_cast<std::uint32_t>(rows.run_weight[j]);
        PixelSums* output_row = sums + rows.run_cell[j] * frame_width;
        int i = 0;
        for (int x = 0; x < frame_width; ++x) {
            PixelSums cell{0, 0, 0};
            for (const int end = i + columns.runs_per_cell[x]; i < end; ++i) {
                // A sample outside the picture counts as black.
                std::uint64_t s = static_cast<std::uint64_t>(row_start + columns.run_source[i]);
                if (s >= pixels) continue;
                const std::uint32_t weight = static_cast<std::uint32_t>(columns.run_weight[i]);
                cell.red += weight * planes.red[s];
                cell.green += weight * planes.green[s];
                cell.blue += weight * planes.blue[s];
            }
            output_row[x].red += row_weight * cell.red;
            output_row[x].green += row_weight * cell.green;
            output_row[x].blue += row_weight * cell.blue;
        }
    }
}

// Every sample adds 1 to its pixel's count, so the count is the product
// of its column's and its row's number of positions.
void store_means(ColorPlanes& planes) {
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            int j = y * frame_width + x;
            std::uint32_t count = static_cast<std::uint32_t>(columns.per_cell[x] * rows.per_cell[y]);
            planes.red[j] = static_cast<std::uint8_t>(sums[j].red / count);
            planes.green[j] = static_cast<std::uint8_t>(sums[j].green / count);
            planes.blue[j] = static_cast<std::uint8_t>(sums[j].blue / count);
        }
    }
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

void resample_window(ColorPlanes& planes, const ConversionSettings& settings) {
    const WindowPlacement window = place_window(planes.width, planes.height, settings);
    lay_out_axis(columns, frame_width, window.step_x, window.radius_x, window.centre_x);
    lay_out_axis(rows, frame_height, window.step_y, window.radius_y, window.centre_y);
    accumulate_samples(planes);
    store_means(planes);
    planes.width = frame_width;
    planes.height = frame_height;
}

}  // namespace cgreel::picture
