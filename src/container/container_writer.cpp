// The container file built in one buffer; its layout is container_layout.hpp.
#include "container/container_writer.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "cgreel/little_endian.hpp"
#include "frames/frame_register.hpp"

namespace cgreel::container {
namespace {

constexpr int pixels_per_group = 8;
constexpr int bytes_per_group = 4;

void write_container_header(std::uint8_t* buffer, ContainerFormat format, std::int32_t speed,
                            std::int32_t frame_count) {
    std::memset(buffer, 0, container_header_bytes);
    std::memcpy(buffer, magic_of(format), magic_bytes);
    put_u32(buffer + speed_offset, static_cast<std::uint32_t>(speed));
    put_u16(buffer + frame_count_offset, static_cast<std::uint32_t>(frame_count));
}

static_assert(sizeof(PicsStream::data) >= max_pics_frame_bytes, "a register stream holds the longest PICS frame");

// Returns the bytes new frame k adds to the data area at destination.
std::int32_t store_frame(const FrameRegister& frames, std::int32_t k, ContainerFormat format,
                         std::uint8_t* destination) {
    if (format == ContainerFormat::beta) {
        pack_beta_frame(frames.frames[k], destination);
        return beta_frame_bytes;
    }
    const PicsStream& stream = frames.streams[k];
    std::memcpy(destination, stream.data, static_cast<std::size_t>(stream.bytes));
    return stream.bytes;
}

}  // namespace

bool format_named(const char* word, ContainerFormat& format) {
    if (std::strcmp(word, "beta") == 0) {
        format = ContainerFormat::beta;
        return true;
    }
    if (std::strcmp(word, "pics") == 0) {
        format = ContainerFormat::pics;
        return true;
    }
    return false;
}

void pack_beta_frame(const LevelFrame& frame, std::uint8_t* destination) {
    for (int group = 0; group < frame_pixels / pixels_per_group; ++group) {
        const std::uint8_t* pixels = frame.levels + group * pixels_per_group;
        std::uint8_t* bytes = destination + group * bytes_per_group;
        for (int k = 0; k < bytes_per_group; ++k) {
            bytes[k] = static_cast<std::uint8_t>(pixels[k] << 4 | pixels[k + bytes_per_group]);
        }
    }
}

void unpack_beta_frame(const std::uint8_t* bytes, LevelFrame& frame) {
    for (int group = 0; group < frame_pixels / pixels_per_group; ++group) {
        const std::uint8_t* packed = bytes + group * bytes_per_group;
        std::uint8_t* pixels = frame.levels + group * pixels_per_group;
        for (int k = 0; k < bytes_per_group; ++k) {
            pixels[k] = static_cast<std::uint8_t>(packed[k] >> 4);
            pixels[k + bytes_per_group] = static_cast<std::uint8_t>(packed[k] & 0x0F);
        }
    }
}

std::size_t beta_byte_of_pixel(int pixel) {
    return static_cast<std::size_t>(pixel / pixels_per_group * bytes_per_group + pixel % pixels_per_group % bytes_per_group);
}

std::int32_t build_container(ContainerWork& work, const FrameRegister& frames, ContainerFormat format,
                             std::int32_t speed) {
    const std::int32_t frame_count = frames.frame_count;
    write_container_header(work.buffer, format, speed, frame_count);
    std::int32_t position = static_cast<std::int32_t>(size_entry_offset(frame_count));
    for (std::int32_t k = 0; k < frame_count; ++k) {
        std::uint32_t entry = 0;
        if (frames::frame_is_new(frames, k)) {
            const std::int32_t size = store_frame(frames, k, format, work.buffer + position);
            position += size;
            entry = static_cast<std::uint32_t>(size);
        } else {
            entry = duplicate_frame_flag | static_cast<std::uint32_t>(frames.reference_index[k]);
        }
        put_u16(work.buffer + size_entry_offset(k), entry);
    }
    return position;
}

std::int32_t stored_frame_bytes(const ContainerWork& work, std::int32_t k) {
    return u16_at(work.buffer + size_entry_offset(k));
}

bool container_may_replace(platform::FileLayer& files, const char* path) {
    constexpr std::string_view magics[] = {{beta_magic, magic_bytes}, {pics_magic, magic_bytes}};
    constexpr std::uint64_t any_length = std::numeric_limits<std::uint64_t>::max();
    return platform::may_replace(files, path, {magics, container_header_bytes, any_length});
}

platform::WriteResult write_container(const ContainerWork& work, platform::FileLayer& files, std::int32_t length,
                                      const char* path) {
    return platform::write_whole_file(files, path, work.buffer, static_cast<std::size_t>(length));
}

}  // namespace cgreel::container
