// The container file; its layout is container_layout.hpp.
#include "container/container_writer.hpp"

#include <cstdint>
#include <cstring>

#include "common/little_endian.hpp"
#include "container/beta_codec.hpp"
#include "frames/frame_register.hpp"

namespace cgreel::container {
namespace {

void write_container_header(std::uint8_t* buffer, ContainerFormat format, std::int32_t speed,
                            std::int32_t frame_count) {
    // Clearing the whole header first is what makes the six reserved bytes zero, which
    // check_header insists on.
    std::memset(buffer, 0, container_header_bytes);
    std::memcpy(buffer, magic_of(format), magic_bytes);
    put_u32(buffer + speed_offset, static_cast<std::uint32_t>(speed));
    put_u16(buffer + frame_count_offset, static_cast<std::uint32_t>(frame_count));
}

std::uint32_t size_entry(const frames::FrameRegister& frames, ContainerFormat format, std::int32_t k) {
    // A repeat of frame 3 becomes 0x8003. Sizes never touch bit 15, since the largest PICS frame,
    // 11,264 bytes, is 0x2C00.
    if (!frames::frame_is_new(frames, k)) return duplicate_frame_flag | static_cast<std::uint32_t>(frames.reference_index[k]);
    return static_cast<std::uint32_t>(format == ContainerFormat::beta ? beta_frame_bytes : frames.pics_bytes[k]);
}

}  // namespace

void store_frame(PicsEncoder& encoder, const LevelFrame& frame, bool with_pics, frames::StoredFrame& stored) {
    // The pics_not_coded mark is what code_pics_left_out later looks for.
    stored.pics_bytes = with_pics ? encode_pics_frame(encoder, frame, stored.pics) : frames::pics_not_coded;
    pack_beta_frame(frame, stored.beta);
}

// Frames are stored in frame order, each with its PICS data or each without
// it until a PICS save, so the ones left out follow every one coded, and
// their data goes on where the coded data ends.
void code_pics_left_out(ContainerWork& work, frames::FrameRegister& frames) {
    std::int32_t new_frames_before = 0;
    for (std::int32_t k = 0; k < frames.frame_count; ++k) {
        if (!frames::frame_is_new(frames, k)) continue;
        if (frames.pics_bytes[k] == frames::pics_not_coded) {
            // beta_data holds new frames only, so the place is counted in new frames, not in k:
            // with new, repeat, new, frame 2 starts at 1 * 5,632. Four bits a pixel keep every
            // level, so the frame comes back exactly as it was stored.
            unpack_beta_frame(frames.beta_data + new_frames_before * beta_frame_bytes, work.frame);
            frames.pics_bytes[k] = encode_pics_frame(work.encoder, work.frame, frames.pics_data + frames.pics_length);
            frames.pics_length += frames.pics_bytes[k];
        }
        // Counted for frames already coded as well, since their BETA data takes up room too.
        ++new_frames_before;
    }
}

// For PICS, any frames stored without that data must have gone through code_pics_left_out first,
// as the size entries come straight from pics_bytes. The image owns nothing: it points into work
// and the register, and the next build in the same work overwrites its head.
ContainerImage build_container(ContainerWork& work, const frames::FrameRegister& frames, ContainerFormat format,
                               std::int32_t speed) {
    const std::int32_t frame_count = frames.frame_count;
    write_container_header(work.head, format, speed, frame_count);
    for (std::int32_t k = 0; k < frame_count; ++k) put_u16(work.head + size_entry_offset(k), size_entry(frames, format, k));
    const std::size_t head_bytes = size_entry_offset(frame_count);
    if (format == ContainerFormat::beta) {
        return {work.head, head_bytes, frames.beta_data, static_cast<std::size_t>(frames.beta_length)};
    }
    return {work.head, head_bytes, frames.pics_data, static_cast<std::size_t>(frames.pics_length)};
}

// Reads the size entry back from the head, so build_container must have run on this work; for a
// repeat the entry would be the flag and index, not a size.
std::int32_t stored_frame_bytes(const ContainerWork& work, std::int32_t k) {
    return u16_at(work.head + size_entry_offset(k));
}

// If opening fails, its result is returned and nothing is written. Otherwise the head goes out
// before the data, the order from which the reader works out its offsets, and the result is the
// one close_output gives.
platform::WriteResult write_container(platform::FileLayer& files, const ContainerImage& image, const char* path) {
    platform::OutputFile output;
    const platform::WriteResult opened = platform::open_output(files, path, output);
    if (opened != platform::WriteResult::written) return opened;
    platform::write_output(files, output, image.head, image.head_bytes);
    platform::write_output(files, output, image.data, image.data_bytes);
    return platform::close_output(files, output);
}

}  // namespace cgreel::container
