// The container file: a header and size table made at a save, in front of
// the frames' data, which the frame register gathers as the frames are made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cgreel/records.hpp"
#include "container/container_layout.hpp"
#include "container/pics_codec.hpp"
#include "platform/files.hpp"

namespace cgreel::container {

// The words a #save line names the formats by.
inline constexpr const char* beta_format_word = "beta";
inline constexpr const char* pics_format_word = "pics";

// The format a #save line names by its word; false for any other word.
bool format_named(const char* word, ContainerFormat& format);

// Codes a new frame as BETA, and as PICS too unless with_pics is false: a run
// that saves no PICS container need not pay for it.
void store_frame(PicsEncoder& encoder, const LevelFrame& frame, bool with_pics, StoredFrame& stored);

inline constexpr std::size_t max_container_head_bytes = size_entry_offset(max_frames);

struct ContainerWork {
    std::uint8_t head[max_container_head_bytes];
    // For the frames stored without their PICS data.
    PicsEncoder encoder;
    LevelFrame frame;
};

// Codes the PICS data of every new frame stored without it, so that the
// register holds every new frame in both formats.
void code_pics_left_out(ContainerWork& work, FrameRegister& frames);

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
ContainerImage build_container(ContainerWork& work, const FrameRegister& frames, ContainerFormat format,
                               std::int32_t speed);

// Whether a container may be written to path: over a regular file only when
// it is empty or at least a header long and begins with either magic.
bool container_may_replace(platform::FileLayer& files, const char* path);

platform::WriteResult write_container(platform::FileLayer& files, const ContainerImage& image, const char* path);

// The data bytes of new frame k in the container last built.
std::int32_t stored_frame_bytes(const ContainerWork& work, std::int32_t k);

void pack_beta_frame(const LevelFrame& frame, std::uint8_t* destination);
void unpack_beta_frame(const std::uint8_t* bytes, LevelFrame& frame);

// The byte of a BETA frame's data that holds the pixel.
std::size_t beta_byte_of_pixel(int pixel);

}  // namespace cgreel::container
