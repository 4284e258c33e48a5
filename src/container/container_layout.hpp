// The container file, for the writer, the reader and the tools that report
// on it. All integers little-endian:
//
//   offset  size          field
//   0       4             magic "BETA" or "PICS"
//   4       4             speed, 1 to 120
//   8       2             frame count, 0 to 500
//   10      6             zero
//   16      2 x count     one size entry per frame: the frame's data bytes, or
//                         0x8000 | index of the earlier frame it repeats
//   ...                   the data of every new frame, back to back
//
// A BETA frame is 5,632 bytes: each group of eight pixels p0..p7 becomes the
// bytes p0p4 p1p5 p2p6 p3p7 (high nibble first). A PICS frame is the stream
// of encode_pics_frame, 4 to 11,264 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/limits.hpp"

namespace cgreel::container {

enum class ContainerFormat { beta, pics };

inline constexpr std::size_t magic_bytes = 4;
// With a terminator, so that reports can print them as the format's name.
inline constexpr char beta_magic[magic_bytes + 1] = "BETA";
inline constexpr char pics_magic[magic_bytes + 1] = "PICS";

inline constexpr std::size_t speed_offset = 4;
inline constexpr std::size_t frame_count_offset = 8;
inline constexpr std::size_t reserved_offset = 10;
inline constexpr std::size_t container_header_bytes = 16;
inline constexpr int min_speed = 1;
inline constexpr int max_speed = 120;

inline constexpr std::size_t size_entry_bytes = 2;
inline constexpr std::uint16_t duplicate_frame_flag = 0x8000;  // bit 15 of a size entry
inline constexpr std::uint16_t reference_mask = duplicate_frame_flag - 1;

// Named in limits.hpp, since the frame register holds frames in both forms.
using cgreel::beta_frame_bytes;
using cgreel::max_pics_frame_bytes;
inline constexpr int min_pics_frame_bytes = 4;

// The largest container: header, 500 size entries, 500 frames of the
// largest PICS stream.
inline constexpr std::size_t max_container_bytes =
    container_header_bytes + size_entry_bytes * max_frames +
    static_cast<std::size_t>(max_frames) * max_pics_frame_bytes;

constexpr const char* magic_of(ContainerFormat format) {
    return format == ContainerFormat::beta ? beta_magic : pics_magic;
}

constexpr std::size_t size_entry_offset(std::int32_t k) {
    return container_header_bytes + size_entry_bytes * static_cast<std::size_t>(k);
}

constexpr bool frame_size_allowed(ContainerFormat format, std::int32_t size) {
    if (format == ContainerFormat::beta) return size == beta_frame_bytes;
    return size >= min_pics_frame_bytes && size <= max_pics_frame_bytes;
}

}  // namespace cgreel::container
