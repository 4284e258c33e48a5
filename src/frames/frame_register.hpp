// The frames of a run in line order: the picture lines add to it, the
// container writer reads it.
#pragma once

#include <cstdint>

#include "cgreel/records.hpp"

namespace cgreel::frames {

void clear_register(FrameRegister& frames);

inline bool register_full(const FrameRegister& frames) { return frames.frame_count >= max_frames; }

// Prepares the next slot for path. Returns its index when path is new, or -1
// when the slot repeats the earlier frame of that path. The slot only counts
// once count_frame is called.
std::int32_t register_image_path(FrameRegister& frames, const char* path);

inline void count_frame(FrameRegister& frames) { ++frames.frame_count; }

inline bool frame_is_new(const FrameRegister& frames, std::int32_t k) { return frames.is_new[k] == 1; }

}  // namespace cgreel::frames
