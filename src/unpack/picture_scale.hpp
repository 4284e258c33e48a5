// How many times as large an unpack draws the contact sheet and the
// animation: every pixel a square of scale x scale, so that the levels stay
// exact. The frames alone are always drawn at their own size.
#pragma once

namespace cgreel::unpack {

inline constexpr int min_scale = 1;
inline constexpr int max_scale = 8;

}  // namespace cgreel::unpack
