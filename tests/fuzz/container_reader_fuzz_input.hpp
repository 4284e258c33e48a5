// What the container reader fuzz target does with one input, shared with the
// test that replays the corpus. First byte even: the rest is a file for the
// checker, which must stay inside it and, when it calls it sound, give every
// frame's levels back. First byte odd: the rest describes frames (levels,
// repeats, the format and the speed) that the writer builds into a container,
// which the checker must call sound and read back unchanged. Any
// inconsistency aborts, so the fuzzer checks correctness as well as memory
// safety.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "container/container_reader.hpp"
#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"

namespace container_reader_fuzz {

using cgreel::LevelFrame;
namespace container = cgreel::container;

inline void require(bool condition) {
    if (!condition) std::abort();
}

// Frames built from a recipe; a few reach every branch of the writer
// and the checker, and keep each input fast.
inline constexpr std::size_t max_recipe_frames = 4;

struct Work {
    container::ContainerCheck check;
    container::ContainerWork writer;
    container::PicsEncoder encoder;
    cgreel::frames::StoredFrame stored;
    LevelFrame levels[max_recipe_frames];
    cgreel::frames::FrameRegister frames;
    LevelFrame decoded[cgreel::max_frames];
};

inline Work& work() {
    static const auto made = std::make_unique<Work>();
    return *made;
}

inline void check_arbitrary(const std::uint8_t* data, std::size_t size) {
    Work& w = work();
    const std::vector<std::uint8_t> file(data, data + size);  // exactly the bytes given, so overreads show
    if (container::check_container(file.data(), file.size(), w.decoded, w.check) != container::ContainerFault::none) {
        return;
    }
    require(w.check.entries >= 0 && w.check.entries <= cgreel::max_frames);
    for (std::int32_t k = 0; k < w.check.entries; ++k) {
        const container::FrameEntry& frame = w.check.frames[k];
        require(frame.reference <= k && w.check.frames[frame.reference].decodes);
        for (std::uint8_t level : w.decoded[frame.reference].levels) require(level <= cgreel::darkest_level);
    }
}

// Byte i of the recipe: bit 7 set makes frame i a repeat of an earlier new
// frame (chosen by the low bits), otherwise its levels follow a pattern the
// byte picks, and it is stored in the register as the picture lines store
// it. The frame count is the recipe's length, at most 4.
inline void build_frames(const std::uint8_t* recipe, std::size_t size, Work& w) {
    cgreel::frames::FrameRegister& frames = w.frames;
    const auto count = static_cast<std::int32_t>(size < max_recipe_frames ? size : max_recipe_frames);
    cgreel::frames::clear_register(frames);
    frames.frame_count = count;
    std::int32_t news = 0;
    std::int32_t new_frames[cgreel::max_frames];
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint8_t b = recipe[k];
        const bool repeat = (b & 0x80) != 0 && news > 0;
        frames.is_new[k] = repeat ? 0 : 1;
        frames.reference_index[k] = repeat ? new_frames[b % news] : k;
        if (repeat) continue;
        new_frames[news++] = k;
        for (int i = 0; i < cgreel::frame_pixels; ++i) {
            const int x = i % cgreel::frame_width;
            const int y = i / cgreel::frame_width;
            const int pattern = (b & 3) == 0 ? b : (b & 3) == 1 ? x / (1 + (b >> 2)) : (b & 3) == 2 ? (x + y) ^ b : x * y + b;
            w.levels[k].levels[i] = static_cast<std::uint8_t>(pattern % cgreel::level_count);
        }
        container::store_frame(w.encoder, w.levels[k], true, w.stored);
        cgreel::frames::add_stored_frame(frames, k, w.stored);
    }
}

inline void check_written(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    Work& w = work();
    const auto format = (data[0] & 1) == 0 ? container::ContainerFormat::beta : container::ContainerFormat::pics;
    const std::int32_t speed = 1 + data[1] % container::max_speed;
    build_frames(data + 2, size - 2, w);
    const container::ContainerImage image = container::build_container(w.writer, w.frames, format, speed);
    std::vector<std::uint8_t> file(image.head, image.head + image.head_bytes);
    file.insert(file.end(), image.data, image.data + image.data_bytes);
    require(container::check_container(file.data(), file.size(), w.decoded, w.check) == container::ContainerFault::none);
    require(w.check.entries == w.frames.frame_count && w.check.speed == static_cast<std::uint32_t>(speed));
    for (std::int32_t k = 0; k < w.check.entries; ++k) {
        const std::int32_t shown = w.check.frames[k].reference;
        require(shown == w.frames.reference_index[k]);
        require(std::memcmp(w.decoded[shown].levels, w.levels[shown].levels, cgreel::frame_pixels) == 0);
    }
}

inline int run_input(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        check_arbitrary(data + 1, size - 1);
    } else {
        check_written(data + 1, size - 1);
    }
    return 0;
}

}  // namespace container_reader_fuzz
