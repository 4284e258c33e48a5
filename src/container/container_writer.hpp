// The container file: a header and size table made at a save, in front of
// the frames' data, which the frame register gathers as the frames are made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/level_frame.hpp"
#include "container/container_layout.hpp"
#include "container/pics_codec.hpp"
#include "frames/frame_register.hpp"
#include "platform/files.hpp"

namespace cgreel::container {

// Codes a new frame as BETA, and as PICS too unless with_pics is false: a run
// that saves no PICS container need not pay for it.
void store_frame(PicsEncoder& encoder, const LevelFrame& frame, bool with_pics, frames::StoredFrame& stored);

inline constexpr std::size_t max_container_head_bytes = size_entry_offset(max_frames);

struct ContainerWork {
    std::uint8_t head[max_container_head_bytes];
    // For the frames stored without their PICS data.
    PicsEncoder encoder;
    LevelFrame frame;
};

// Codes the PICS data of every new frame stored without it, so that the
// register holds every new frame in both formats.
void code_pics_left_out(ContainerWork& work, frames::FrameRegister& frames);

// A container file: its header and size table, then its data.
struct ContainerImage {
    const std::uint8_t* head;
    std::size_t head_bytes;
    const std::uint8_t* data;
    std::size_t data_bytes;
};

// The container of every frame of the register: the header and the size
// table built in work, the data the register holds. The register is left as
// it was.
ContainerImage build_container(ContainerWork& work, const frames::FrameRegister& frames, ContainerFormat format,
                               std::int32_t speed);

platform::WriteResult write_container(platform::FileLayer& files, const ContainerImage& image, const char* path);

// The data bytes of new frame k in the container last built.
std::int32_t stored_frame_bytes(const ContainerWork& work, std::int32_t k);

}  // namespace cgreel::container
