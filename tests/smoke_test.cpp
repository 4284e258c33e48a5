/*
 * Fails as soon as the pixel count of a frame changes.
 */
#include <gtest/gtest.h>

#include "cgreel/limits.hpp"

TEST(Limits, FramePixels) { EXPECT_EQ(cgreel::frame_pixels, 11264); }
