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

// Adds the data of new frame k after that of the new frames before it, so
// new frames are added in frame order.
void add_stored_frame(FrameRegister& frames, std::int32_t k, const StoredFrame& stored);

inline bool frame_is_new(const FrameRegister& frames, std::int32_t k) { return frames.is_new[k] == 1; }

}  // namespace cgreel::frames
