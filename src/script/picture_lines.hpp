// Picture lines: each names a BMP to convert into the next frame.
#pragma once

#include "cgreel/records.hpp"

namespace cgreel::script {

extern FrameRegister frame_register;

void convert_image_line();

// Returns the new frame's index, or -1 when path names an earlier frame.
int register_image_path(const char* path);

// preview_path is null when no preview is wanted.
void convert_picture(const char* input_path, const char* preview_path, LevelFrame& frame);

}  // namespace cgreel::script
