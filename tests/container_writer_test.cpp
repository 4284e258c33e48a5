/*
 * Builds the same short sequence of frames several times, varying which frames get PICS data when
 * stored and when the left-out coding runs, and expects byte-identical PICS containers. Each run
 * owns fresh stores, so nothing carries over between cases. The reference run codes each stored
 * frame up front; a beta container built before and after the final coding pass checks that the
 * pass leaves that format's output alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/level_frame.hpp"
#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"

namespace {

namespace container = cgreel::container;
using Bytes = std::vector<std::uint8_t>;

// Frames of different streams, the third a repeat of the first.
const char* const frame_paths[] = {"a.bmp", "b.bmp", "a.bmp", "c.bmp", "d.bmp"};
// Must equal the length of frame_paths, which is indexed up to it. As saved_after it means no
// early save, since k stops at 4.
constexpr int frame_count = 5;

// Levels stay within 0 to 12 and depend on the seed: pixel 8 gets (8 + 1) % 13 = 9 for seed 0 and
// (4 + 0) % 13 = 4 for seed 1.
void fill_frame(cgreel::LevelFrame& frame, int seed) {
    for (int i = 0; i < cgreel::frame_pixels; ++i) {
        frame.levels[i] = static_cast<std::uint8_t>((i / (seed + 1) + i % (7 + seed)) % 13);
    }
}

struct Stores {
    std::unique_ptr<cgreel::frames::FrameRegister> frames = std::make_unique<cgreel::frames::FrameRegister>();
    std::unique_ptr<container::ContainerWork> work = std::make_unique<container::ContainerWork>();
};

// Head and data are joined into an owned copy, so the result outlives the stores.
Bytes container_bytes(Stores& stores, container::ContainerFormat format) {
    const container::ContainerImage image = container::build_container(*stores.work, *stores.frames, format, 30);
    Bytes bytes(image.head, image.head + image.head_bytes);
    bytes.insert(bytes.end(), image.data, image.data + image.data_bytes);
    return bytes;
}

// Stores the frames, the first coded_frames of them with their PICS data,
// running the save's coding of the others after saved_after frames too.
Bytes pics_container(int coded_frames, int saved_after) {
    Stores stores;
    const auto encoder = std::make_unique<container::PicsEncoder>();
    const auto frame = std::make_unique<cgreel::LevelFrame>();
    const auto stored = std::make_unique<cgreel::frames::StoredFrame>();
    cgreel::frames::clear_register(*stores.frames);
    for (int k = 0; k < frame_count; ++k) {
        // Runs before frame k is registered, so a value of 2 codes after a.bmp and b.bmp only.
        if (k == saved_after) container::code_pics_left_out(*stores.work, *stores.frames);
        const std::int32_t index = cgreel::frames::register_image_path(*stores.frames, frame_paths[k]);
        // A negative index stores no new frame, yet the frame is still counted below.
        if (index >= 0) {
            fill_frame(*frame, k);
            container::store_frame(*encoder, *frame, k < coded_frames, *stored);
            cgreel::frames::add_stored_frame(*stores.frames, index, *stored);
        }
        cgreel::frames::count_frame(*stores.frames);
    }
    const Bytes beta_before = container_bytes(stores, container::ContainerFormat::beta);
    container::code_pics_left_out(*stores.work, *stores.frames);
    EXPECT_EQ(container_bytes(stores, container::ContainerFormat::beta), beta_before);
    return container_bytes(stores, container::ContainerFormat::pics);
}

TEST(ContainerWriter, FramesStoredWithoutPicsDataAreCodedAsIfTheyHadIt) {
    const Bytes every_frame_coded = pics_container(frame_count, frame_count);
    struct Case {
        const char* name;
        int coded_frames;
        int saved_after;
    };
    const Case cases[] = {
        {"none coded", 0, frame_count},
        {"none coded, a save after two frames", 0, 2},
        {"none coded, a save after the repeat", 0, 3},
        {"the first two coded", 2, frame_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pics_container(c.coded_frames, c.saved_after), every_frame_coded);
    }
}

}  // namespace
