#include "frames/frame_register.hpp"

#include <cstring>

namespace cgreel::frames {

void clear_register(FrameRegister& frames) { frames.frame_count = 0; }

std::int32_t register_image_path(FrameRegister& frames, const char* path) {
    const std::int32_t index = frames.frame_count;
    for (std::int32_t i = 0; i < index; ++i) {
        // A duplicate's slot holds no path; matching its stale text would
        // make a frame repeat a frame that has no data of its own.
        if (frame_is_new(frames, i) && std::strcmp(path, frames.source_path[i]) == 0) {
            frames.reference_index[index] = i;
            frames.is_new[index] = 0;
            return -1;
        }
    }
    std::strcpy(frames.source_path[index], path);
    frames.reference_index[index] = index;
    frames.is_new[index] = 1;
    return index;
}

}  // namespace cgreel::frames
