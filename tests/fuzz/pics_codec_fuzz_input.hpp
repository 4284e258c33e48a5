// What the PICS codec fuzz target does with one input, shared with the test
// that replays the corpus. First byte even: the rest is a stream for
// decode_pics_frame, which must
// stay within it and, when it calls it sound, yield a frame that survives a
// round trip. First byte odd: the rest describes a frame of values 0 to 15
// that must come back from encode and decode unchanged. Any inconsistency
// aborts, so the fuzzer checks correctness as well as memory safety.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/limits.hpp"
#include "container/pics_codec.hpp"

namespace pics_codec_fuzz {

using cgreel::frame_pixels;
using cgreel::frame_width;
using cgreel::LevelFrame;
namespace codec = cgreel::container;

constexpr std::uint8_t max_pixel_value = 15;

inline void require(bool condition) {
    if (!condition) std::abort();
}

inline void require_round_trip(const LevelFrame& frame) {
    const auto before = std::make_unique<LevelFrame>(frame);
    std::vector<std::uint8_t> stream(frame_pixels);  // exactly the room the encoder may use
    static const auto encoder = std::make_unique<codec::PicsEncoder>();
    const std::int32_t length = codec::encode_pics_frame(*encoder, frame, stream.data());
    require(length >= 4 && length <= frame_pixels);
    require(std::memcmp(before->levels, frame.levels, frame_pixels) == 0);

    const std::vector<std::uint8_t> exact(stream.begin(), stream.begin() + length);
    const auto decoded = std::make_unique<LevelFrame>();
    std::int32_t bytes_read = -1;
    require(codec::decode_pics_frame(exact.data(), length, *decoded, bytes_read));
    require(bytes_read == length);
    require(std::memcmp(decoded->levels, frame.levels, frame_pixels) == 0);
}

inline void decode_arbitrary(const std::uint8_t* data, std::size_t size) {
    const auto length = static_cast<std::int32_t>(size);
    const auto frame = std::make_unique<LevelFrame>();
    std::int32_t bytes_read = -1;
    const bool sound = codec::decode_pics_frame(data, length, *frame, bytes_read);
    require(bytes_read >= 0 && bytes_read <= length);
    if (!sound) return;
    for (std::uint8_t level : frame->levels) require(level <= max_pixel_value);
    require_round_trip(*frame);
}

// Copies from the row above, shifted by up to two columns, are what give
// the encoder chains to follow.
inline std::uint8_t copied_from_above(const LevelFrame& frame, int i, int shift) {
    if (i == 0) return 0;
    int source = i - frame_width + shift;
    if (source < 0) source = 0;
    if (source > i - 1) source = i - 1;
    return frame.levels[source];
}

// Each byte adds at least one pixel; the bytes are used again from the
// start until the frame is full.
//   00vvvvll  value v, 1 + l pixels
//   01nnnnnn  the previous value for 2 (n + 1) pixels
//   10nnnsss  copy from above, shift s % 5 - 2, for 16 (n + 1) pixels
//   11nnnsss  copy from above, shift s % 5 - 2, for n + 1 whole rows
inline void build_frame(const std::uint8_t* data, std::size_t size, LevelFrame& frame) {
    std::memset(frame.levels, 0, frame_pixels);
    if (size == 0) return;
    int i = 0;
    for (std::size_t at = 0; i < frame_pixels; at = (at + 1) % size) {
        const int b = data[at];
        const int kind = b >> 6;
        const int shift = (b & 7) % 5 - 2;
        int count = 0;
        if (kind == 0) count = ((b >> 4) & 3) + 1;
        if (kind == 1) count = ((b & 63) + 1) * 2;
        if (kind == 2) count = (((b >> 3) & 7) + 1) * 16;
        if (kind == 3) count = (((b >> 3) & 7) + 1) * frame_width;
        for (const int end = i + count; i < end && i < frame_pixels; ++i) {
            std::uint8_t value = i == 0 ? 0 : frame.levels[i - 1];
            if (kind == 0) value = static_cast<std::uint8_t>(b & max_pixel_value);
            if (kind >= 2) value = copied_from_above(frame, i, shift);
            frame.levels[i] = value;
        }
    }
}


inline int run_input(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        decode_arbitrary(data + 1, size - 1);
    } else {
        const auto frame = std::make_unique<LevelFrame>();
        build_frame(data + 1, size - 1, *frame);
        require_round_trip(*frame);
    }
    return 0;
}

}  // namespace pics_codec_fuzz
