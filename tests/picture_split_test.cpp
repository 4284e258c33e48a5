#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "picture/bgr_split.hpp"

namespace {

// The bytes around each plane's row, which the split may not touch.
constexpr std::size_t guard_bytes = 32;
constexpr std::uint8_t guard = 0xA5;

struct Planes {
    std::vector<std::uint8_t> blue, green, red;
};

Planes guarded_planes(int width) {
    const std::size_t size = static_cast<std::size_t>(width) + 2 * guard_bytes;
    return {std::vector<std::uint8_t>(size, guard), std::vector<std::uint8_t>(size, guard),
            std::vector<std::uint8_t>(size, guard)};
}

Planes split(const std::vector<std::uint8_t>& bgr, int width) {
    Planes planes = guarded_planes(width);
    cgreel::picture::split_bgr(bgr.data(), width, planes.blue.data() + guard_bytes, planes.green.data() + guard_bytes,
                               planes.red.data() + guard_bytes);
    return planes;
}

// Each pixel's three bytes, blue first, written out one by one.
Planes taken_apart(const std::vector<std::uint8_t>& bgr, int width) {
    Planes planes = guarded_planes(width);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
        planes.blue[guard_bytes + x] = bgr[3 * x];
        planes.green[guard_bytes + x] = bgr[3 * x + 1];
        planes.red[guard_bytes + x] = bgr[3 * x + 2];
    }
    return planes;
}

// Every short width, and rows wider than a picture's usual ones.
std::vector<int> widths() {
    std::vector<int> all;
    for (int width = 1; width <= 64; ++width) all.push_back(width);
    for (int width : {127, 128, 129, 255, 256, 1000, 4099}) all.push_back(width);
    return all;
}

TEST(BgrSplit, SplitsRandomRowsByteByByte) {
    std::mt19937 random(33);
    for (int width : widths()) {
        std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(width));
        for (std::uint8_t& byte : bgr) byte = static_cast<std::uint8_t>(random());
        const Planes expected = taken_apart(bgr, width);
        const Planes got = split(bgr, width);
        ASSERT_EQ(got.blue, expected.blue) << width << " pixels";
        ASSERT_EQ(got.green, expected.green) << width << " pixels";
        ASSERT_EQ(got.red, expected.red) << width << " pixels";
    }
}

// The order of the channels, and the guards that would show a row written
// past either end.
TEST(BgrSplit, TakesBlueGreenRedInTurn) {
    const std::vector<std::uint8_t> bgr = {1, 2, 3, 4, 5, 6};
    const Planes planes = split(bgr, 2);
    EXPECT_EQ(planes.blue[guard_bytes], 1);
    EXPECT_EQ(planes.green[guard_bytes + 1], 5);
    EXPECT_EQ(planes.red[guard_bytes + 1], 6);
    EXPECT_EQ(planes.red[guard_bytes + 2], guard);
    EXPECT_EQ(planes.blue[guard_bytes - 1], guard);
}

}  // namespace
