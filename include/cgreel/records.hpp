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

}  // namespace cgreel
