#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "picture/resampler.hpp"
#include "picture/resampler_window.hpp"
#include "picture_bmp_builder.hpp"

namespace {

using namespace picture_test;
using cgreel::ConversionSettings;
using cgreel::picture::color_planes;
using cgreel::picture::lay_out_axis;
using cgreel::picture::place_window;
using cgreel::picture::resample_window;
using cgreel::picture::SampleAxis;
using cgreel::picture::WindowPlacement;

constexpr float sixth = static_cast<float>(1.0 / 6.0);
constexpr float seventh = static_cast<float>(1.0 / 7.0);

ConversionSettings settings(float area, float xpos = 0.0f, float ypos = 0.0f, int area_loop = 0) {
    ConversionSettings s{};
    s.mesh = 1;
    s.adjust = 1;
    s.area = area;
    s.xpos = xpos;
    s.ypos = ypos;
    s.area_loop = area_loop;
    return s;
}

SampleAxis& axis_for(int cells, float step, float radius, float centre) {
    static SampleAxis axes[2];
    SampleAxis& axis = axes[cells == 128 ? 0 : 1];
    lay_out_axis(axis, cells, step, radius, centre);
    return axis;
}

// Source coordinates read by the positions of one cell, in visiting order.
std::vector<int> sources_in_cell(const SampleAxis& axis, int cell) {
    std::vector<int> sources;
    for (int i = 0; i < axis.count; ++i) {
        if (axis.cell[i] == cell) sources.push_back(axis.source[i]);
    }
    return sources;
}

// The weighted runs, spelled out again position by position.
std::vector<std::pair<int, int>> expanded_runs(const SampleAxis& axis) {
    std::vector<std::pair<int, int>> positions;
    for (int i = 0; i < axis.run_count; ++i) {
        for (int w = 0; w < axis.run_weight[i]; ++w) positions.emplace_back(axis.run_cell[i], axis.run_source[i]);
    }
    return positions;
}

std::vector<std::pair<int, int>> positions_of(const SampleAxis& axis) {
    std::vector<std::pair<int, int>> positions;
    for (int i = 0; i < axis.count; ++i) positions.emplace_back(axis.cell[i], axis.source[i]);
    return positions;
}

TEST(SamplePositions, RunsStandForThePositionsTheyMerge) {
    const float layouts[][3] = {{0.125f, 320, 320}, {0.2f, 160, 480}, {sixth, 1000, 3}, {0.25f, 64, 64}, {seventh, 3, -50}};
    for (const auto& l : layouts) {
        const SampleAxis& axis = axis_for(128, l[0], l[1], l[2]);
        EXPECT_EQ(expanded_runs(axis), positions_of(axis));
        int runs = 0;
        for (int k = 0; k < 128; ++k) runs += axis.runs_per_cell[k];
        EXPECT_EQ(runs, axis.run_count);
        for (int i = 1; i < axis.run_count; ++i) {
            EXPECT_FALSE(axis.run_cell[i] == axis.run_cell[i - 1] && axis.run_source[i] == axis.run_source[i - 1]);
        }
    }
    // The frame-sized window reads each source column four times over.
    EXPECT_EQ(axis_for(128, 0.25f, 64, 64).run_count, 128);
}

TEST(WindowSteps, SingleValuesOfTheSteps) {
    EXPECT_NEAR(static_cast<double>(0.2f), 0.20000000298, 1e-11);
    EXPECT_NEAR(static_cast<double>(sixth), 0.16666667163, 1e-11);
    EXPECT_NEAR(static_cast<double>(seventh), 0.14285714924, 1e-11);
}

struct CellCase {
    const char* name;
    float step;
    int nominal;
    std::map<int, int> exceptions;
};

class PositionsPerCell : public testing::TestWithParam<CellCase> {};

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

TEST_P(PositionsPerCell, ColumnsAndRowsAlike) {
    const CellCase& c = GetParam();
    for (int cells : {128, 88}) {
        const SampleAxis& axis = axis_for(cells, c.step, 64.0f, 64.0f);
        int total = 0;
        for (int k = 0; k < cells; ++k) {
            auto exception = c.exceptions.find(k);
            int expected = exception == c.exceptions.end() ? c.nominal : exception->second;
            EXPECT_EQ(axis.per_cell[k], expected) << "cell " << k << " of " << cells;
            EXPECT_EQ(static_cast<int>(sources_in_cell(axis, k).size()), axis.per_cell[k]);
            total += axis.per_cell[k];
        }
        EXPECT_EQ(axis.count, total);
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, PositionsPerCell,
                         testing::Values(CellCase{"quarter", 0.25f, 4, {}},
                                         CellCase{"fifth", 0.2f, 5, {{18, 4}, {4, 6}, {75, 6}}},
                                         CellCase{"sixth", sixth, 6, {{2, 5}, {9, 5}, {38, 5}, {1, 7}, {4, 7}, {19, 7}, {76, 7}}},
                                         CellCase{"seventh", seventh, 7, {{8, 6}, {71, 6}, {2, 8}, {21, 8}}},
                                         CellCase{"eighth", 0.125f, 8, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlacementCase {
    const char* name;
    int width, height;
    ConversionSettings settings;
    WindowPlacement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, WindowValues) {
    const PlacementCase& c = GetParam();
    WindowPlacement w = place_window(c.width, c.height, c.settings);
    const WindowPlacement& e = c.expected;
    EXPECT_EQ(w.half_width, e.half_width);
    EXPECT_EQ(w.half_height, e.half_height);
    EXPECT_EQ(w.radius_x, e.radius_x);
    EXPECT_EQ(w.radius_y, e.radius_y);
    EXPECT_EQ(w.centre_x, e.centre_x);
    EXPECT_EQ(w.centre_y, e.centre_y);
    EXPECT_EQ(w.step_x, e.step_x);
    EXPECT_EQ(w.step_y, e.step_y);
}

const float just_below_half = std::nextafter(0.5f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Picture, Placement,
    testing::Values(
        PlacementCase{"frame_size", 128, 88, settings(1.0f), {64, 44, 64, 44, 64, 44, 0.25f, 0.25f}},
        PlacementCase{"vga", 640, 480, settings(1.0f), {320, 240, 320, 220, 320, 240, 0.125f, 0.125f}},
        PlacementCase{"vga_half_right_up", 640, 480, settings(0.5f, 0.5f, -0.5f),
                      {320, 240, 160, 110, 480, 120, 0.2f, 0.2f}},
        PlacementCase{"vga_low_pulled_back", 640, 480, settings(1.0f, 0.0f, 0.5f),
                      {320, 240, 320, 220, 320, 260, 0.125f, 0.125f}},
        PlacementCase{"wide_top_edge_wins", 640, 400, settings(1.0f), {320, 200, 320, 220, 320, 220, 0.125f, 0.125f}},
        PlacementCase{"loop_not_pushed", 640, 480, settings(1.0f, 0.5f, 0.5f, 1),
                      {320, 240, 320, 220, 480, 360, 0.125f, 0.125f}},
        PlacementCase{"just_below_thresholds", 640, 480, settings(just_below_half),
                      {320, 240, 0x1.3ffffep+7f, 0x1.b7fffep+6f, 320, 240, 0.25f, 0.25f}},
        PlacementCase{"sixth_thresholds", 384, 264, settings(1.0f), {192, 132, 192, 132, 192, 132, sixth, sixth}},
        PlacementCase{"seventh_thresholds", 448, 308, settings(1.0f), {224, 154, 224, 154, 224, 154, seventh, seventh}},
        PlacementCase{"eighth_thresholds", 512, 352, settings(1.0f), {256, 176, 256, 176, 256, 176, 0.125f, 0.125f}},
        // ry from the unrounded product hw x area, not from the stored rx.
        PlacementCase{"ry_from_unrounded_product", 640, 480, settings(0.01f),
                      {320, 240, 0x1.999998p+1f, 0x1.19999ap+1f, 320, 240, 0.25f, 0.25f}},
        // Odd sizes: half of 5 is 2.5; the window is higher than the picture.
        PlacementCase{"odd_and_flat", 5, 3, settings(1.0f), {2.5f, 1.5f, 2.5f, 1.71875f, 2.5f, 1.71875f, 0.25f, 0.25f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SamplePositions, VgaColumnsAndRows) {
    const SampleAxis& columns = axis_for(128, 0.125f, 320.0f, 320.0f);
    for (int x = 0; x < 128; ++x) {
        int b = 5 * x;
        ASSERT_EQ(sources_in_cell(columns, x), (std::vector<int>{b, b, b + 1, b + 1, b + 2, b + 3, b + 3, b + 4}))
            << "column " << x;
    }
    const SampleAxis& rows = axis_for(88, 0.125f, 220.0f, 240.0f);
    for (int y = 0; y < 88; ++y) {
        int b = 5 * y + 20;
        ASSERT_EQ(sources_in_cell(rows, y), (std::vector<int>{b, b, b + 1, b + 1, b + 2, b + 3, b + 3, b + 4}))
            << "row " << y;
    }
}

struct SpanCase {
    const char* name;
    int cells;
    float step, radius, centre;
    int first, last;
};

TEST(SamplePositions, WindowSpans) {
    const SpanCase cases[] = {
        {"vga_half_columns", 128, 0.2f, 160, 480, 320, 639},
        {"vga_half_rows", 88, 0.2f, 110, 120, 10, 229},
        {"vga_low_rows", 88, 0.125f, 220, 260, 40, 479},
        {"wide_rows", 88, 0.125f, 220, 220, 0, 439},
        {"loop_columns", 128, 0.125f, 320, 480, 160, 799},
    };
    for (const SpanCase& c : cases) {
        const SampleAxis& axis = axis_for(c.cells, c.step, c.radius, c.centre);
        EXPECT_EQ(axis.source[0], c.first) << c.name;
        EXPECT_EQ(axis.source[axis.count - 1], c.last) << c.name;
    }
    const SampleAxis& half = axis_for(128, 0.2f, 160, 480);
    const SampleAxis& half_rows = axis_for(88, 0.2f, 110, 120);
    EXPECT_EQ(half.per_cell[18] * half_rows.per_cell[18], 16);
    EXPECT_EQ(half.per_cell[4] * half_rows.per_cell[4], 36);
}

TEST(SamplePositions, TruncationGoesTowardZero) {
    // Left of the picture: centre 160 puts u = 31.75 at -1.25 and u = 31.875 at -0.625.
    std::vector<int> cell = sources_in_cell(axis_for(128, 0.125f, 320, 160), 31);
    EXPECT_EQ(cell, (std::vector<int>{-5, -4, -3, -3, -2, -1, -1, 0}));
}

// ---------------------------------------------------------------- outputs

// The only call into the resampler, so that a change of its parameters is
// one line here.
void resample(const ConversionSettings& s) { resample_window(color_planes, s); }

Rgb pattern(int x, int y) {
    return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 11 + x / 3),
            static_cast<std::uint8_t>((x * y) % 256)};
}

TEST(ResampleWindow, FrameSizedPictureComesOutUnchanged) {
    set_planes(128, 88, pattern);
    resample(settings(1.0f));
    for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 128; ++x) ASSERT_EQ(plane_pixel(x, y), pattern(x, y));
    }
}

TEST(ResampleWindow, DoubleSizeAveragesTwoByTwoRoundedDown) {
    set_planes(256, 176, pattern);
    resample(settings(1.0f));
    ASSERT_EQ(color_planes.width, 128);
    ASSERT_EQ(color_planes.height, 88);
    for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 128; ++x) {
            Rgb a = pattern(2 * x, 2 * y), b = pattern(2 * x + 1, 2 * y), c = pattern(2 * x, 2 * y + 1),
                d = pattern(2 * x + 1, 2 * y + 1);
            Rgb mean{static_cast<std::uint8_t>((a.red + b.red + c.red + d.red) / 4),
                     static_cast<std::uint8_t>((a.green + b.green + c.green + d.green) / 4),
                     static_cast<std::uint8_t>((a.blue + b.blue + c.blue + d.blue) / 4)};
            // Each block pixel is sampled four times, so the sum is 4 x (a + b + c + d) / 16.
            ASSERT_EQ(plane_pixel(x, y), mean) << x << "," << y;
        }
    }
}

Rgb white(int, int) { return {255, 255, 255}; }

// Output row y of a white picture: its red byte for each listed row.
struct RowLevelCase {
    const char* name;
    int width, height;
    ConversionSettings settings;
    std::map<int, int> red_of_row;
};

TEST(ResampleWindow, SamplesOutsideThePictureAddBlack) {
    const RowLevelCase cases[] = {
        // Rows 400 to 439 lie below a 640 x 400 picture.
        {"below_wide_picture", 640, 400, settings(1.0f), {{79, 255}, {80, 0}, {87, 0}}},
        // Rows above the picture; row 19 has one position at -0.625, read as row 0.
        {"above_with_loop", 640, 480, settings(1.0f, 0.0f, -0.5f, 1), {{0, 0}, {18, 0}, {19, 31}, {20, 255}}},
        // Rows 480 and beyond with the window pushed down.
        {"below_with_loop", 640, 480, settings(1.0f, 0.0f, 0.5f, 1), {{67, 255}, {68, 0}, {87, 0}}},
        // Higher than the picture: source rows 2, 2, 2, 3 for output row 9.
        {"flat_picture", 40, 3, settings(1.0f), {{0, 255}, {8, 255}, {9, 191}, {10, 0}, {87, 0}}},
    };
    for (const RowLevelCase& c : cases) {
        set_planes(c.width, c.height, white);
        resample(c.settings);
        for (auto [row, red] : c.red_of_row) {
            for (int x = 0; x < 128; ++x) {
                ASSERT_EQ(plane_pixel(x, row).red, red) << c.name << " row " << row << " column " << x;
            }
        }
    }
}

TEST(ResampleWindow, LoopedColumnsWrapIntoTheNextRow) {
    // Green counts rows, so a sample wrapped into the next row reads one more.
    set_planes(640, 480, [](int, int y) { return Rgb{0, static_cast<std::uint8_t>(y), 0}; });
    resample(settings(1.0f, 0.5f, 0.0f, 1));
    // Rows 20, 20, 21, 21, 22, 23, 23, 24 average 21.75.
    EXPECT_EQ(plane_pixel(0, 0).green, 21);
    EXPECT_EQ(plane_pixel(95, 0).green, 21);
    EXPECT_EQ(plane_pixel(96, 0).green, 22);
    EXPECT_EQ(plane_pixel(127, 0).green, 22);
}

TEST(ResampleWindow, ExtremeSettingsStayInsideThePlanes) {
    const ConversionSettings extremes[] = {
        settings(1.0f, 0.5f, 0.5f, 1), settings(1.0f, -0.5f, -0.5f, 1), settings(0.01f, 0.5f, -0.5f, 1),
        settings(1.0f, 1e30f, -1e30f, 1), settings(NAN, NAN, NAN, 1), settings(INFINITY, 0.0f, 0.0f, 0),
    };
    const int sizes[][2] = {{1, 1}, {2048, 1024}, {2'097'152, 1}, {1, 2'097'152}, {3, 700'000}};
    for (const auto& size : sizes) {
        for (const ConversionSettings& s : extremes) {
            set_planes(size[0], size[1] > 2 ? 2 : size[1], white);
            color_planes.height = size[1];
            resample(s);
            EXPECT_EQ(color_planes.width, 128);
        }
    }
}

}  // namespace
