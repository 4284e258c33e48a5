// The records that more than one subsystem reads. The run context owns one
// of each (more than one set of planes only where pictures are converted side
// by side) and hands them down.
#pragma once

#include <cstdint>

#include "cgreel/limits.hpp"

namespace cgreel {

// Set by the command loop; read by picture lines and the picture pipeline.
struct ConversionSettings {
    char input_dir[word_capacity];
    char output_dir[word_capacity];
    std::int32_t mesh;
    std::int32_t adjust;
    std::int32_t area_loop;
    float area;
    float xpos;
    float ypos;
};

// One frame: a level from 0 (brightest) to 12 (darkest) per pixel, top row
// first.
struct LevelFrame {
    std::uint8_t levels[frame_pixels];
};

// The working picture, top row first.
struct ColorPlanes {
    std::int32_t width;
    std::int32_t height;
    std::uint8_t red[max_picture_pixels];
    std::uint8_t green[max_picture_pixels];
    std::uint8_t blue[max_picture_pixels];
};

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

}  // namespace cgreel
