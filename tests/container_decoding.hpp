// Containers read back by their documented layout, independently of the
// tool's own reader and decoder, for the tests that run the real binary.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/little_endian.hpp"

namespace cgreel::testing {

using Bytes = std::vector<std::uint8_t>;

// The documented frame and container sizes, spelled out here rather than
// taken from the tool, so that a change on its side shows up as a failure.
inline constexpr int pixels_per_frame = 128 * 88;
inline constexpr std::size_t header_bytes = 16;
inline constexpr std::size_t beta_frame_bytes = pixels_per_frame / 2;
inline constexpr std::uint16_t duplicate_flag = 0x8000;
inline constexpr std::size_t preview_bytes = 54 + 3 * pixels_per_frame;

using Levels = std::vector<std::uint8_t>;  // one level per pixel, top row first

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Container {
    std::string magic;
    std::uint32_t speed = 0;
    std::vector<std::uint16_t> sizes;
    std::vector<Bytes> data;  // each new frame's data, in frame order
    bool sound = false;       // zero reserved bytes; the size table accounts for every byte
};

inline Container read_container(const Bytes& file) {
    Container c;
    if (file.size() < header_bytes) return c;
    c.magic.assign(file.begin(), file.begin() + 4);
    c.speed = u32_at(file.data() + 4);
    const std::size_t count = u16_at(file.data() + 8);
    std::size_t position = header_bytes + 2 * count;
    if (file.size() < position) return c;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint16_t size = u16_at(file.data() + header_bytes + 2 * k);
        c.sizes.push_back(size);
        if ((size & duplicate_flag) != 0) continue;
        if (file.size() - position < size) return c;
        c.data.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(position),
                            file.begin() + static_cast<std::ptrdiff_t>(position + size));
        position += size;
    }
    c.sound = std::all_of(file.begin() + 10, file.begin() + 16, [](std::uint8_t b) { return b == 0; }) &&
              position == file.size();
    return c;
}

inline Levels beta_levels(const Bytes& data) {
    Levels levels(pixels_per_frame);
    for (int i = 0; i < pixels_per_frame; ++i) {
        std::uint8_t byte = data[static_cast<std::size_t>(i / 8 * 4 + i % 4)];
        levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 8 < 4 ? byte >> 4 : byte & 15);
    }
    return levels;
}

// Bits from the least significant of each byte upward; reads past the end
// give 0 and are remembered.
struct BitInput {
    const Bytes& data;
    std::size_t bit = 0;
    bool overrun = false;

    int read(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            int next = 0;
            if (bit < 8 * data.size()) {
                next = (data[bit / 8] >> (bit % 8)) & 1;
                ++bit;
            } else {
                overrun = true;
            }
            value = value << 1 | next;
        }
        return value;
    }
};

// Empty when the stream is damaged, ends early, or carries bytes or
// padding bits it does not use.
inline std::optional<Levels> pics_levels(const Bytes& data) {
    constexpr std::uint8_t unwritten = 0xff;
    constexpr int steps[] = {126, 127, 129, 130};
    Levels levels(pixels_per_frame, unwritten);
    BitInput in{data};
    for (int head = 0; head < pixels_per_frame;) {
        if (levels[static_cast<std::size_t>(head)] != unwritten) return {};
        auto value = static_cast<std::uint8_t>(in.read(4));
        levels[static_cast<std::size_t>(head)] = value;
        for (int at = head;;) {
            int step = 128;
            if (in.read(1) == 1) {
                step = steps[in.read(2)];
            } else if (in.read(1) == 0) {
                break;
            }
            at += step;
            if (at >= pixels_per_frame || levels[static_cast<std::size_t>(at)] != unwritten) return {};
            levels[static_cast<std::size_t>(at)] = value;
        }
        if (head == pixels_per_frame - 1) break;
        int zeros = 0;
        while (in.read(1) == 0) {
            if (in.overrun || ++zeros > 20) return {};
        }
        const int skip = (1 << (zeros + 1)) + in.read(zeros + 1) - 2;
        if (head + skip >= pixels_per_frame) return {};
        for (int i = head + 1; i <= head + skip; ++i) {
            std::uint8_t& level = levels[static_cast<std::size_t>(i)];
            if (level == unwritten) {
                level = value;
            } else {
                value = level;
            }
        }
        head += skip + 1;
    }
    if (in.overrun || (in.bit + 7) / 8 != data.size()) return {};
    if (in.bit % 8 != 0 && (data.back() >> (in.bit % 8)) != 0) return {};
    return levels;
}

}  // namespace cgreel::testing
