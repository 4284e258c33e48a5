#include "frames/frame_register.hpp"

#include <cstring>

namespace cgreel::frames {

void clear_register(FrameRegister& frames) {
    frames.frame_count = 0;
    frames.pics_length = 0;
    frames.beta_length = 0;
}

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

void add_stored_frame(FrameRegister& frames, std::int32_t k, const StoredFrame& stored) {
    frames.pics_bytes[k] = stored.pics_bytes;
    if (stored.pics_bytes != pics_not_coded) {
        std::memcpy(frames.pics_data + frames.pics_length, stored.pics, static_cast<std::size_t>(stored.pics_bytes));
        frames.pics_length += stored.pics_bytes;
    }
    std::memcpy(frames.beta_data + frames.beta_length, stored.beta, sizeof stored.beta);
    frames.beta_length += beta_frame_bytes;
}

}  // namespace cgreel::frames
