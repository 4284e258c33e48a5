// The container file: the whole file built in one buffer, written at once.
#pragma once

#include <cstdint>

#include "cgreel/records.hpp"
#include "container/container_layout.hpp"
#include "platform/files.hpp"

namespace cgreel::container {

// The format a #save line names by its word; false for any other word.
bool format_named(const char* word, ContainerFormat& format);

struct ContainerWork {
    std::uint8_t buffer[max_container_bytes];
};

// Builds the file image of every frame of the register in work.buffer;
// returns its length. A PICS image takes the streams the register holds for
// its new frames. The register is left as it was.
std::int32_t build_container(ContainerWork& work, const FrameRegister& frames, ContainerFormat format,
                             std::int32_t speed);

// Whether a container may be written to path: over a regular file only when
// it is empty or at least a header long and begins with either magic.
bool container_may_replace(platform::FileLayer& files, const char* path);

// Writes the image last built, length bytes, to path.
platform::WriteResult write_container(const ContainerWork& work, platform::FileLayer& files, std::int32_t length,
                                      const char* path);

// The data bytes of new frame k in the image last built.
std::int32_t stored_frame_bytes(const ContainerWork& work, std::int32_t k);

void pack_beta_frame(const LevelFrame& frame, std::uint8_t* destination);
void unpack_beta_frame(const std::uint8_t* bytes, LevelFrame& frame);

// The byte of a BETA frame's data that holds the pixel.
std::size_t beta_byte_of_pixel(int pixel);

}  // namespace cgreel::container
