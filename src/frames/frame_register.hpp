// The frames of a run in line order: the picture lines add to it, the
// container writer reads it.
#pragma once

#include <cstdint>

#include "common/limits.hpp"

namespace cgreel::frames {

// A frame whose PICS data was left out: its pics_bytes.
inline constexpr std::int32_t pics_not_coded = -1;

// A new frame as each container format stores it, coded from its levels
// on the thread that made them.
struct StoredFrame {
    std::int32_t pics_bytes;
    std::uint8_t pics[max_pics_frame_bytes];
    std::uint8_t beta[beta_frame_bytes];
};

// Filled by the picture lines; read by the container writer. The new frames'
// data lie back to back in frame order, as a container's data area holds
// them, so that a save writes them as they are.
struct FrameRegister {
    std::int32_t frame_count;
    char source_path[max_frames][register_path_capacity];
    std::int32_t is_new[max_frames];
    std::int32_t reference_index[max_frames];
    std::int32_t pics_bytes[max_frames];  // of each new frame
    std::int32_t pics_length;
    std::int32_t beta_length;
    std::uint8_t pics_data[max_frames * max_pics_frame_bytes];
    std::uint8_t beta_data[max_frames * beta_frame_bytes];
};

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
