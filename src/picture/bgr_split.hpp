// Blue, green, red pixels into three planes: one pixel at a time, eight at
// a time in 64-bit words where words are little-endian, or sixteen at a time
// with the processor's byte shuffles where it has them. Every path gives
// the same planes.
#pragma once

#include <cstdint>

namespace cgreel::picture {

enum class SplitPath { per_pixel, words, shuffles };

bool split_path_available(SplitPath path);
SplitPath fastest_split_path();

// Splits the count pixels at bgr (3 bytes each) into the planes, the
// pixels a path does not take in its blocks one by one.
void split_bgr(SplitPath path, const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue, std::uint8_t* green,
               std::uint8_t* red);

}  // namespace cgreel::picture
