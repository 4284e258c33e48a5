// The GIF's delays, without writing a GIF: these need no decoder and run on
// every platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/limits.hpp"
#include "unpack/gif_writer.hpp"

namespace {

namespace unpack = cgreel::unpack;
using Delays = std::vector<std::uint16_t>;

Delays delays_for(int frames_per_second, int count) {
    Delays delays(static_cast<std::size_t>(count));
    unpack::gif_delays_for(frames_per_second, count, delays.data());
    return delays;
}

TEST(GifDelay, FirstFrameRoundsToTheNearestCentisecond) {
    struct Case {
        int frames_per_second;
        std::uint16_t delay;
    };
    const Case cases[] = {{1, 100}, {2, 50}, {3, 33}, {6, 17}, {7, 14}, {8, 13}, {9, 11},
                          {12, 8},  {13, 8}, {30, 3}, {40, 3}, {45, 2}, {50, 2}};
    for (const Case& c : cases) EXPECT_EQ(delays_for(c.frames_per_second, 1)[0], c.delay) << c.frames_per_second;
}

TEST(GifDelay, DelaysAlternateToKeepTheRate) {
    struct Case {
        int frames_per_second;
        Delays delays;
    };
    const Case cases[] = {
        {1, {100, 100, 100}},
        {7, {14, 15, 14, 14, 14, 15, 14, 14, 15}},
        {8, {13, 12, 13, 12, 13}},  // 12.5 rounds up, 25 is exact
        {24, {4, 4, 5, 4, 4, 4, 4, 4, 5}},
        {30, {3, 4, 3, 3, 4, 3}},
        {50, {2, 2, 2}},
        {0, {100, 100}},   // taken as 1
        {-5, {100}},       // taken as 1
        {120, {2, 2, 2}},  // taken as 50
    };
    for (const Case& c : cases) {
        EXPECT_EQ(delays_for(c.frames_per_second, static_cast<int>(c.delays.size())), c.delays) << c.frames_per_second;
    }
}

// After every frame the animation is within half a hundredth of where the
// rate puts it, and exactly there after each whole second.
TEST(GifDelay, NoFrameEndsMoreThanHalfACentisecondOff) {
    for (int rate = 1; rate <= 50; ++rate) {
        const Delays delays = delays_for(rate, cgreel::max_frames);
        long elapsed = 0;
        for (int k = 1; k <= cgreel::max_frames; ++k) {
            elapsed += delays[static_cast<std::size_t>(k - 1)];
            // rate times how far the end of frame k is from 100 k / rate
            const long error = elapsed * rate - 100L * k;
            ASSERT_LE(2 * error, rate) << rate << " frames a second, frame " << k;
            ASSERT_GT(2 * error, -rate) << rate << " frames a second, frame " << k;
            if (k % rate == 0) {
                ASSERT_EQ(error, 0) << rate << " frames a second, frame " << k;
            }
        }
    }
}

}  // namespace
