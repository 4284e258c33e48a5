/*
 * Checks that each faster way of splitting a row of BGR pixels into three planes gives the same
 * bytes as the per-pixel path. Both paths split the same random row into buffers with guard bytes
 * at each end, and whole buffers are compared, so a changed guard fails like a wrong pixel. The
 * per-pixel path is the reference, so a separate test holds it to known values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "picture/bgr_split.hpp"

namespace {

using cgreel::picture::SplitPath;

struct PathCase {
    const char* name;
    SplitPath path;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SplitPaths : public testing::TestWithParam<PathCase> {};

// The bytes around each plane's row, which no path may touch.
constexpr std::size_t guard_bytes = 32;
constexpr std::uint8_t guard = 0xA5;

struct Planes {
    std::vector<std::uint8_t> blue, green, red;
};

Planes split_with(SplitPath path, const std::vector<std::uint8_t>& bgr, int width) {
    // For a width of 2 this is 66 bytes: the row fills indexes 32 and 33, and index 34 is the
    // first guard after it.
    const std::size_t size = static_cast<std::size_t>(width) + 2 * guard_bytes;
    Planes planes{std::vector<std::uint8_t>(size, guard), std::vector<std::uint8_t>(size, guard),
                  std::vector<std::uint8_t>(size, guard)};
    cgreel::picture::split_bgr(path, bgr.data(), width, planes.blue.data() + guard_bytes,
                               planes.green.data() + guard_bytes, planes.red.data() + guard_bytes);
    return planes;
}

// Every width a block of 16 or 128 pixels can end at or near, and rows wider
// than any block.
std::vector<int> widths() {
    std::vector<int> all;
    for (int width = 1; width <= 64; ++width) all.push_back(width);
    for (int width : {127, 128, 129, 255, 256, 1000, 4099}) all.push_back(width);
    return all;
}

TEST_P(SplitPaths, SplitsRandomRowsAsPixelByPixel) {
    const SplitPath path = GetParam().path;
    // The skip leaves the test body, so a path the processor cannot run is never called.
    if (!cgreel::picture::split_path_available(path)) GTEST_SKIP() << "this processor lacks " << GetParam().name;
    // The fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 random(33);
    for (int width : widths()) {
        // Exactly three bytes a pixel, with no padding for a path to read beyond the row.
        std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(width));
        for (std::uint8_t& byte : bgr) byte = static_cast<std::uint8_t>(random());
        const Planes expected = split_with(SplitPath::per_pixel, bgr, width);
        const Planes got = split_with(path, bgr, width);
        ASSERT_EQ(got.blue, expected.blue) << width << " pixels";
        ASSERT_EQ(got.green, expected.green) << width << " pixels";
        ASSERT_EQ(got.red, expected.red) << width << " pixels";
    }
}

// A new path must be added here to be tested; per_pixel is left out because it would be compared
// with itself.
INSTANTIATE_TEST_SUITE_P(Picture, SplitPaths,
                         testing::Values(PathCase{"words", SplitPath::words},
                                         PathCase{"shuffles", SplitPath::shuffles}),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain loop itself, and the guards that would show a path writing
// outside its row.
TEST(BgrSplit, PixelByPixelTakesBlueGreenRedInTurn) {
    const std::vector<std::uint8_t> bgr = {1, 2, 3, 4, 5, 6};
    const Planes planes = split_with(SplitPath::per_pixel, bgr, 2);
    EXPECT_EQ(planes.blue[guard_bytes], 1);
    EXPECT_EQ(planes.green[guard_bytes + 1], 5);
    EXPECT_EQ(planes.red[guard_bytes + 1], 6);
    EXPECT_EQ(planes.red[guard_bytes + 2], guard);
    EXPECT_EQ(planes.blue[guard_bytes - 1], guard);
}

TEST(BgrSplit, TheFastestIsAvailable) {
    EXPECT_TRUE(cgreel::picture::split_path_available(cgreel::picture::fastest_split_path()));
    EXPECT_TRUE(cgreel::picture::split_path_available(SplitPath::per_pixel));
}

}  // namespace
