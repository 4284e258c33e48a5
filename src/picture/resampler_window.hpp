// The window placement and the sample positions of one resample_window call,
// open to tests because they must match bit for bit.
#pragma once

#include <cstdint>

#include "picture/conversion_settings.hpp"

namespace cgreel::picture {

// All in source pixels except the steps, which are in output pixels.
struct WindowPlacement {
    float half_width;
    float half_height;
    float radius_x;
    float radius_y;
    float centre_x;
    float centre_y;
    float step_x;
    float step_y;
};

WindowPlacement place_window(std::int32_t width, std::int32_t height, const ConversionSettings& settings);

// The part of the placed window's height that lies below the picture's last
// row, 0 when none does. Without #area_loop only a window taller than the
// picture reaches below it: its top edge then lies on row 0.
double window_share_below(std::int32_t width, std::int32_t height, const ConversionSettings& settings);

// 128 columns at the finest step of 1/8 take the most positions.
inline constexpr int max_axis_positions = frame_width * 8;

// The sample positions along one axis, in the order they are visited: the
// output cell (column or row) each falls into and the source column or row
// it reads, plus how many positions each cell received. Neighbouring
// positions of a cell that read the same source are also kept as one
// weighted run, which is what the sampling loop walks.
struct SampleAxis {
    int count;
    std::int32_t cell[max_axis_positions];
    std::int32_t source[max_axis_positions];
    std::int32_t per_cell[frame_width];
    int run_count;
    std::int32_t run_cell[max_axis_positions];
    std::int32_t run_source[max_axis_positions];
    std::int32_t run_weight[max_axis_positions];
    std::int32_t runs_per_cell[frame_width];
};

// cells is 128 for columns and 88 for rows.
void lay_out_axis(SampleAxis& axis, int cells, float step, float radius, float centre);

}  // namespace cgreel::picture
