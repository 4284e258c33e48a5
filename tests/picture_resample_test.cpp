#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "picture/resampler.hpp"
#include "picture/resampler_window.hpp"
#include "picture_bmp_builder.hpp"

namespace {

// Resamples the picture of the last lay_out_window from its stored rows
// (those of the span it returned) into planes, 128 x 88, every output row
// in order.
void resample_rows(cgreel::picture::ResamplerWork& work, const cgreel::picture::PictureRows& rows,
                   cgreel::picture::ColorPlanes& planes) {
    for (int y = 0; y < cgreel::frame_height; ++y) cgreel::picture::resample_output_row(work, rows, y);
    cgreel::picture::put_resampled_rows(work, planes, rows.order);
}

using namespace picture_test;
using cgreel::picture::ColorPlanes;
using cgreel::picture::ConversionSettings;
using cgreel::frame_height;
using cgreel::frame_pixels;
using cgreel::frame_width;
using cgreel::max_picture_pixels;
using cgreel::picture::lay_out_axis;
using cgreel::picture::place_window;
using cgreel::picture::ChannelOrder;
using cgreel::picture::PictureRows;
using cgreel::picture::ResamplerPath;
using cgreel::picture::RowSpan;
using cgreel::picture::ResamplerWork;
using cgreel::picture::SampleAxis;
using cgreel::picture::WindowPlacement;

constexpr float sixth = static_cast<float>(1.0 / 6.0);
constexpr float seventh = static_cast<float>(1.0 / 7.0);

cgreel::picture::ConversionSettings settings(float area, float xpos = 0.0f, float ypos = 0.0f, int area_loop = 0) {
    cgreel::picture::ConversionSettings s{};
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
    cgreel::picture::ConversionSettings settings;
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
void resample(const cgreel::picture::ConversionSettings& s) { cgreel::picture::resample_window(work().resampler, planes(), s); }

// A second set of planes, 6 MB: too much for the stack.
cgreel::picture::ColorPlanes& spare_planes() {
    static auto planes = std::make_unique<cgreel::picture::ColorPlanes>();
    return *planes;
}

using Frame = std::array<std::array<std::uint8_t, frame_pixels>, 3>;

// Sample by sample, with none of the resampler's shortcuts (merged runs,
// column slots, packed lanes, division by reciprocals), so that those are
// checked against something that does not share them. Only the positions
// come from the product: they are pinned to the bit by the tests above.
Frame reference_resample(const cgreel::picture::ColorPlanes& in, const cgreel::picture::ConversionSettings& s) {
    static SampleAxis columns, rows;
    const WindowPlacement w = place_window(in.width, in.height, s);
    lay_out_axis(columns, frame_width, w.step_x, w.radius_x, w.centre_x);
    lay_out_axis(rows, frame_height, w.step_y, w.radius_y, w.centre_y);
    const std::uint8_t* const planes[3] = {in.red, in.green, in.blue};
    const std::int64_t pixels = std::int64_t{in.width} * in.height;
    static std::uint32_t sums[3][frame_pixels], counts[frame_pixels];
    std::memset(sums, 0, sizeof sums);
    std::memset(counts, 0, sizeof counts);
    for (int j = 0; j < rows.count; ++j) {
        const std::int64_t row_start = std::int64_t{rows.source[j]} * in.width;
        for (int i = 0; i < columns.count; ++i) {
            const int pixel = rows.cell[j] * frame_width + columns.cell[i];
            // One linear index: a column past the right edge reads the next row.
            const std::int64_t index = row_start + columns.source[i];
            ++counts[pixel];
            if (index < 0 || index >= pixels) continue;  // outside the picture: black
            for (int p = 0; p < 3; ++p) sums[p][pixel] += planes[p][index];
        }
    }
    Frame out{};
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < frame_pixels; ++k) {
            out[p][k] = static_cast<std::uint8_t>(counts[k] == 0 ? 0 : sums[p][k] / counts[k]);
        }
    }
    return out;
}

// Bytes per plane of a width x height picture; the planes hold no more even
// when a test claims a taller picture than the reader would accept.
std::size_t stored_pixels(int width, int height) {
    return std::min(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                    static_cast<std::size_t>(max_picture_pixels));
}

// The first few pixels of got that differ from expected, or success.
testing::AssertionResult same_frame(const Frame& expected, const cgreel::picture::ColorPlanes& input, const cgreel::picture::ConversionSettings& s,
                                    const char* how) {
    if (planes().width != frame_width || planes().height != frame_height) {
        return testing::AssertionFailure() << how << ": planes left at " << planes().width << " x " << planes().height;
    }
    const std::uint8_t* const got[3] = {planes().red, planes().green, planes().blue};
    std::ostringstream differences;
    int count = 0;
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < frame_pixels; ++k) {
            if (got[p][k] == expected[p][k]) continue;
            if (++count <= 5) {
                differences << " plane " << p << " (" << k % frame_width << "," << k / frame_width << "): "
                            << int{got[p][k]} << " not " << int{expected[p][k]} << ";";
            }
        }
    }
    if (count == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << how << ": " << count << " values differ from " << input.width << " x "
                                       << input.height << " area " << s.area << " xpos " << s.xpos << " ypos "
                                       << s.ypos << " loop " << s.area_loop << ":" << differences.str();
}

constexpr ResamplerPath resampler_paths[] = {ResamplerPath::plain, ResamplerPath::sse2};

const char* name_of(ResamplerPath path) {
    switch (path) {
    case ResamplerPath::plain: return "plain";
    case ResamplerPath::sse2: return "sse2";
    }
    return "?";
}

// Copies the picture now in the planes aside.
void keep_input() {
    cgreel::picture::ColorPlanes& input = spare_planes();
    const std::size_t pixels = stored_pixels(planes().width, planes().height);
    input.width = planes().width;
    input.height = planes().height;
    std::memcpy(input.red, planes().red, pixels);
    std::memcpy(input.green, planes().green, pixels);
    std::memcpy(input.blue, planes().blue, pixels);
}

void restore_picture();

// Runs resample_by, which leaves its result in the planes, with every path
// of the resampler this processor has, each against expected.
template <class ResampleBy>
testing::AssertionResult every_path_gives(const Frame& expected, const cgreel::picture::ConversionSettings& s, ResampleBy resample_by) {
    ResamplerWork& resampler = work().resampler;
    const ResamplerPath fastest = resampler.path;
    for (ResamplerPath path : resampler_paths) {
        if (!cgreel::picture::resampler_path_available(path)) continue;
        resampler.path = path;
        resample_by();
        resampler.path = fastest;
        testing::AssertionResult same = same_frame(expected, spare_planes(), s, name_of(path));
        if (!same) return same;
    }
    return testing::AssertionSuccess();
}

// Resamples the picture now in the planes by the reference and by the
// resampler; the message names the first few pixels that differ. The planes
// are left resampled.
testing::AssertionResult matches_reference(const cgreel::picture::ConversionSettings& s) {
    keep_input();
    const Frame expected = reference_resample(spare_planes(), s);
    return every_path_gives(expected, s, [&] {
        restore_picture();
        resample(s);
    });
}

// Puts back the picture matches_reference last resampled.
void restore_picture() {
    const cgreel::picture::ColorPlanes& input = spare_planes();
    const std::size_t pixels = stored_pixels(input.width, input.height);
    planes().width = input.width;
    planes().height = input.height;
    std::memcpy(planes().red, input.red, pixels);
    std::memcpy(planes().green, input.green, pixels);
    std::memcpy(planes().blue, input.blue, pixels);
}

// Random bytes in all three planes of a width x height picture.
void fill_planes(int width, int height, std::mt19937& random) {
    planes().width = width;
    planes().height = height;
    const std::size_t pixels = stored_pixels(width, height);
    for (std::uint8_t* plane : {planes().red, planes().green, planes().blue}) {
        for (std::size_t k = 0; k < pixels; k += 4) {
            const std::uint32_t bytes = random();
            std::memcpy(plane + k, &bytes, std::min<std::size_t>(4, pixels - k));
        }
    }
}

// A percentage the way the script handlers store it.
float percent(int n) { return static_cast<float>(static_cast<double>(n) / 100.0); }

struct StepCase {
    const char* name;
    int width, height;
    float area;
    float step;
    double decimal;
};

// Each step gives the cells their own numbers of positions and runs.
TEST(WindowSteps, SingleValuesOfTheSteps) {
    const StepCase cases[] = {
        {"quarter", 640, 480, 0.25f, 0.25f, 0.25},
        {"fifth", 640, 480, 0.5f, 0.2f, 0.20000000298},
        {"sixth", 384, 264, 1.0f, sixth, 0.16666667163},
        {"seventh", 448, 308, 1.0f, seventh, 0.14285714924},
        {"eighth", 512, 352, 1.0f, 0.125f, 0.125},
    };
    std::mt19937 random(6);
    for (const StepCase& c : cases) {
        const WindowPlacement w = place_window(c.width, c.height, settings(c.area));
        EXPECT_EQ(w.step_x, c.step) << c.name;
        EXPECT_EQ(w.step_y, c.step) << c.name;
        EXPECT_NEAR(static_cast<double>(w.step_x), c.decimal, 1e-11) << c.name;
        fill_planes(c.width, c.height, random);
        EXPECT_TRUE(matches_reference(settings(c.area))) << c.name;
    }
}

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
    ASSERT_EQ(planes().width, 128);
    ASSERT_EQ(planes().height, 88);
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
    cgreel::picture::ConversionSettings settings;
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
    const cgreel::picture::ConversionSettings extremes[] = {
        settings(1.0f, 0.5f, 0.5f, 1), settings(1.0f, -0.5f, -0.5f, 1), settings(0.01f, 0.5f, -0.5f, 1),
        settings(1.0f, 1e30f, -1e30f, 1), settings(NAN, NAN, NAN, 1), settings(INFINITY, 0.0f, 0.0f, 0),
    };
    // Each picture lies at the planes' limit in a different shape.
    const int sizes[][2] = {{1, 1}, {2048, 1024}, {2'097'152, 1}, {1, 2'097'152}, {3, 699'050}};
    std::mt19937 random(7);
    for (const auto& size : sizes) {
        fill_planes(size[0], size[1], random);
        for (const cgreel::picture::ConversionSettings& s : extremes) {
            EXPECT_TRUE(matches_reference(s));
            restore_picture();
        }
    }
}

// Wider than the resampler's 4,096 column slots, a window is read run by
// run instead of as stretches of each row.
std::int64_t column_spread(int width, int height, const cgreel::picture::ConversionSettings& s) {
    const WindowPlacement w = place_window(width, height, s);
    const SampleAxis& axis = axis_for(128, w.step_x, w.radius_x, w.centre_x);
    const auto [low, high] = std::minmax_element(axis.source, axis.source + axis.count);
    return std::int64_t{*high} - *low + 1;
}

using Sizes = std::vector<std::pair<int, int>>;

// The sizes given, then count more: widths spread evenly over the orders of
// magnitude, then heights up to the limit.
Sizes with_random_sizes(Sizes sizes, int count, std::mt19937& random) {
    std::uniform_real_distribution<double> magnitude(0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        const int width = static_cast<int>(std::pow(static_cast<double>(max_picture_pixels), magnitude(random)));
        const int height = static_cast<int>(std::pow(static_cast<double>(max_picture_pixels / width), magnitude(random)));
        sizes.emplace_back(width, height);
    }
    return sizes;
}

TEST(ResampleWindow, MatchesTheReferenceOnRandomPictures) {
    std::mt19937 random(20'250'611);
    // The corners of the plane limit, and pictures wide enough to spread the
    // window over more than 4,096 columns.
    const Sizes sizes = with_random_sizes({{1, 1}, {128, 88}, {2048, 1024}, {2'097'152, 1}, {1, 2'097'152},
                                           {8192, 256}, {4097, 511}, {65'536, 32}},
                                          40, random);
    std::uniform_int_distribution<int> area(1, 100), offset(-50, 50), loop(0, 1);
    constexpr int settings_per_picture = 3;
    int spread_windows = 0;
    for (const auto& [width, height] : sizes) {
        fill_planes(width, height, random);
        for (int t = 0; t < settings_per_picture; ++t) {
            const cgreel::picture::ConversionSettings s =
                settings(percent(area(random)), percent(offset(random)), percent(offset(random)), loop(random));
            spread_windows += column_spread(width, height, s) > 4096 ? 1 : 0;
            ASSERT_TRUE(matches_reference(s));
            restore_picture();
        }
    }
    const int cases = static_cast<int>(sizes.size()) * settings_per_picture;
    EXPECT_GT(spread_windows, cases / 10);
    EXPECT_LT(spread_windows, cases - cases / 10);
}

// Whether some sample's linear index is exactly width x height + offset.
bool samples_index(int width, int height, const cgreel::picture::ConversionSettings& s, int offset) {
    const WindowPlacement w = place_window(width, height, s);
    const SampleAxis& columns = axis_for(128, w.step_x, w.radius_x, w.centre_x);
    const SampleAxis& rows = axis_for(88, w.step_y, w.radius_y, w.centre_y);
    const std::int64_t index = std::int64_t{width} * height + offset;
    for (int j = 0; j < rows.count; ++j) {
        for (int i = 0; i < columns.count; ++i) {
            if (std::int64_t{rows.source[j]} * width + columns.source[i] == index) return true;
        }
    }
    return false;
}

struct EdgeCase {
    const char* name;
    int width, height;
    cgreel::picture::ConversionSettings settings;
    int offset;  // of the sample from width x height
    bool spread;
};

// The random pictures seldom put a sample right on the end of the picture,
// where an off-by-one bound would drop the last pixel or read the byte after
// it.
TEST(ResampleWindow, LastPixelIsReadAndTheNextIsBlack) {
    const EdgeCase cases[] = {
        {"last_in_stretches", 640, 400, settings(1.0f), -1, false},
        {"last_run_by_run", 10'000, 200, settings(percent(99), percent(-25), percent(-45), 1), -1, true},
        {"row_below_in_stretches", 640, 400, settings(1.0f), 0, false},
        {"row_below_run_by_run", 10'000, 200, settings(percent(98), percent(-50), percent(-50)), 0, true},
        {"right_edge_run_by_run", 1'000'000, 2, settings(1.0f, percent(25), 0.0f, 1), 0, true},
    };
    std::mt19937 random(8);
    for (const EdgeCase& c : cases) {
        ASSERT_TRUE(samples_index(c.width, c.height, c.settings, c.offset)) << c.name;
        ASSERT_EQ(column_spread(c.width, c.height, c.settings) > 4096, c.spread) << c.name;
        // The bytes after the picture are not black, so reading one shows.
        fill_planes(max_picture_pixels, 1, random);
        planes().width = c.width;
        planes().height = c.height;
        EXPECT_TRUE(matches_reference(c.settings)) << c.name;
    }
}

// ---------------------------------------------------------------- stored rows

struct Storage {
    const char* name;
    ChannelOrder order;
    bool bottom_up;
    bool rows_padded;  // to a multiple of four bytes, as in a BMP file
};

void PrintTo(const Storage& s, std::ostream* os) { *os << s.name; }

// The rows of span of the picture in, stored as a file or a decoder keeps
// them; no byte outside the span is there to be read.
std::vector<std::uint8_t> store_rows(const cgreel::picture::ColorPlanes& in, const Storage& storage, RowSpan span, PictureRows& rows) {
    const std::size_t width = static_cast<std::size_t>(in.width);
    const std::size_t row_bytes = storage.rows_padded ? (3 * width + 3) / 4 * 4 : 3 * width;
    std::vector<std::uint8_t> bytes(row_bytes * static_cast<std::size_t>(span.end - span.first), 0x5A);
    for (std::int32_t y = span.first; y < span.end; ++y) {
        const std::int32_t stored = storage.bottom_up ? span.end - 1 - y : y - span.first;
        std::uint8_t* row = bytes.data() + static_cast<std::size_t>(stored) * row_bytes;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * width + x;
            const bool rgb = storage.order == ChannelOrder::rgb;
            row[3 * x] = rgb ? in.red[k] : in.blue[k];
            row[3 * x + 1] = in.green[k];
            row[3 * x + 2] = rgb ? in.blue[k] : in.red[k];
        }
    }
    rows = {in.width, in.height, storage.order, row_bytes, storage.bottom_up, span, bytes.data()};
    return bytes;
}

// Resamples the picture now in the planes by the reference, and from its
// rows stored the given way by the resampler.
testing::AssertionResult stored_rows_match_reference(const cgreel::picture::ConversionSettings& s, const Storage& storage) {
    keep_input();
    const cgreel::picture::ColorPlanes& input = spare_planes();
    ResamplerWork& resampler = work().resampler;
    return every_path_gives(reference_resample(input, s), s, [&] {
        const RowSpan span = cgreel::picture::lay_out_window(resampler, input.width, input.height, s);
        PictureRows rows{};
        const std::vector<std::uint8_t> bytes = store_rows(input, storage, span, rows);
        resample_rows(resampler, rows, planes());
    });
}

class StoredRows : public testing::TestWithParam<Storage> {};

// Windows that reach past the picture, columns that wrap into the rows
// before and after, pictures of one row or one column, and windows too wide
// for the column slots; only the rows the window reads are stored.
TEST_P(StoredRows, ResampleAsTheReference) {
    std::mt19937 random(19);
    const Sizes sizes = with_random_sizes({{1, 1}, {3, 2}, {128, 88}, {640, 480}, {2048, 1024}, {2'097'152, 1},
                                           {1, 2'097'152}, {8192, 256}, {4097, 511}},
                                          16, random);
    std::uniform_int_distribution<int> area(1, 100), offset(-50, 50), loop(0, 1);
    for (const auto& [width, height] : sizes) {
        fill_planes(width, height, random);
        for (const cgreel::picture::ConversionSettings& s : {settings(1.0f), settings(1.0f, 0.5f, -0.5f, 1),
                                            settings(percent(area(random)), percent(offset(random)),
                                                     percent(offset(random)), loop(random))}) {
            ASSERT_TRUE(stored_rows_match_reference(s, GetParam()));
            restore_picture();
        }
    }
}

// One working set resamples picture after picture, and reuses the layout of
// the one before when nothing it depends on has changed. Each step changes
// one thing only, so a layout kept when it should have been remade shows.
TEST(ResampleWindow, EachChangeOfSizeOrWindowMakesANewLayout) {
    std::mt19937 random(23);
    struct Step {
        const char* name;
        int width, height;
        cgreel::picture::ConversionSettings settings;
        bool from_stored_rows;
    };
    const Step steps[] = {
        {"first", 640, 480, settings(0.9f, 0.2f, 0.1f), true},
        {"same again", 640, 480, settings(0.9f, 0.2f, 0.1f), true},
        {"from planes", 640, 480, settings(0.9f, 0.2f, 0.1f), false},
        {"from stored rows again", 640, 480, settings(0.9f, 0.2f, 0.1f), true},
        {"area", 640, 480, settings(0.8f, 0.2f, 0.1f), true},
        {"xpos", 640, 480, settings(0.8f, -0.3f, 0.1f), true},
        {"ypos", 640, 480, settings(0.8f, -0.3f, 0.4f), true},
        {"loop", 640, 480, settings(0.8f, -0.3f, 0.4f, 1), true},
        {"width", 648, 480, settings(0.8f, -0.3f, 0.4f, 1), true},
        {"height", 648, 472, settings(0.8f, -0.3f, 0.4f, 1), true},
    };
    const Storage storage{"decoder", ChannelOrder::rgb, false, false};
    for (ResamplerPath path : resampler_paths) {
        if (!cgreel::picture::resampler_path_available(path)) continue;
        ResamplerWork& resampler = work().resampler;
        const ResamplerPath fastest = resampler.path;
        resampler.path = path;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            fill_planes(step.width, step.height, random);
            keep_input();
            const cgreel::picture::ColorPlanes& input = spare_planes();
            const Frame expected = reference_resample(input, step.settings);
            if (step.from_stored_rows) {
                const RowSpan span = cgreel::picture::lay_out_window(resampler, input.width, input.height, step.settings);
                PictureRows rows{};
                const std::vector<std::uint8_t> bytes = store_rows(input, storage, span, rows);
                resample_rows(resampler, rows, planes());
            } else {
                resample(step.settings);
            }
            EXPECT_TRUE(same_frame(expected, input, step.settings, name_of(path)));
        }
        resampler.path = fastest;
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, StoredRows,
                         testing::Values(Storage{"bmp_bottom_up", ChannelOrder::bgr, true, true},
                                         Storage{"bmp_top_down", ChannelOrder::bgr, false, true},
                                         Storage{"decoder", ChannelOrder::rgb, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
