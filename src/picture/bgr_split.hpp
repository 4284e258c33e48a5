// Blue, green, red pixels into three planes, sixteen pixels at a time with
// the processor's byte shuffles where it has them.
#pragma once

#include <cstdint>

namespace cgreel::picture {

// Splits a leading part of the count pixels at bgr (3 bytes each) into the
// planes and returns its length: a multiple of 16, 0 where the processor has
// no byte shuffle. The caller splits the rest.
std::int32_t split_bgr_shuffled(const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue, std::uint8_t* green,
                                std::uint8_t* red);

}  // namespace cgreel::picture
