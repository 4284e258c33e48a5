// What the script fuzz target does with one input, shared with the test that
// replays the corpus: the input is a whole script, run over files kept in
// memory, where it can name two small pictures, a.bmp (24-bit) and b.bmp
// (8-bit). Every input starts from the start values of a run and from just
// those two files, as a new process in a fresh directory does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bmp_builder.hpp"
#include "frames/frame_register.hpp"
#include "memory_files.hpp"
#include "script/command_loop.hpp"

namespace script_fuzz {

inline const picture_test::Bytes& picture_a() {
    static const picture_test::Bytes picture =
        picture_test::bmp24(16, 11, [](int x, int y) { return static_cast<std::uint32_t>(x * 0x10305 + y * 0x2a0611); });
    return picture;
}

inline const picture_test::Bytes& picture_b() {
    static const picture_test::Bytes picture =
        picture_test::bmp_bytes({.width = 16, .height = 11, .bits = 8,
                                 .palette = std::vector<picture_test::Rgb>(256, picture_test::Rgb{9, 99, 199}),
                                 .pixel_data = picture_test::Bytes(16 * 11, 37)});
    return picture;
}

// Every frame is new and its own reference, or repeats an earlier new frame.
inline void check_register(const cgreel::frames::FrameRegister& frames) {
    if (frames.frame_count < 0 || frames.frame_count > cgreel::max_frames) std::abort();
    for (int k = 0; k < frames.frame_count; ++k) {
        const int reference = frames.reference_index[k];
        const bool sound_new = frames.is_new[k] == 1 && reference == k;
        const bool sound_repeat = frames.is_new[k] == 0 && reference >= 0 && reference < k &&
                                  frames.is_new[reference] == 1;
        if (!sound_new && !sound_repeat) std::abort();
    }
}

// Once every line has ended, the register holds each new frame's data once,
// as BETA, and as PICS for the new frames before the first one left
// without it, and nothing else.
inline void check_stored_data(const cgreel::frames::FrameRegister& frames) {
    std::int32_t new_frames = 0;
    std::int64_t pics_bytes = 0;
    bool pics_left_out = false;
    for (int k = 0; k < frames.frame_count; ++k) {
        if (frames.is_new[k] != 1) continue;
        ++new_frames;
        if (frames.pics_bytes[k] == cgreel::frames::pics_not_coded) {
            pics_left_out = true;
            continue;
        }
        if (pics_left_out) std::abort();
        if (frames.pics_bytes[k] < 4 || frames.pics_bytes[k] > cgreel::max_pics_frame_bytes) std::abort();
        pics_bytes += frames.pics_bytes[k];
    }
    if (frames.pics_length != pics_bytes || frames.beta_length != new_frames * cgreel::beta_frame_bytes) std::abort();
}

struct Harness {
    memory_files::Store store;
    cgreel::script::Run run;
};

inline Harness& harness() {
    static const auto made = [] {
        auto fresh = std::make_unique<Harness>();
        std::FILE* sink = memory_files::open_sink();
        if (sink == nullptr) std::abort();
        fresh->run.console = cgreel::platform::Console{sink, cgreel::platform::TextEncoding::cp932, nullptr};
        fresh->run.files = memory_files::layer(fresh->store);
        return fresh;
    }();
    return *made;
}

inline int run_input(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    h.store.entries.clear();
    memory_files::put_file(h.store, "a.bmp", picture_a());
    memory_files::put_file(h.store, "b.bmp", picture_b());
    if (!cgreel::script::load_script_bytes(h.run.text, data, size)) return 0;
    cgreel::script::start_run(h.run);
    const cgreel::script::ScriptResult result = cgreel::script::run_text(h.run);
    check_register(h.run.frames);
    if (result.status == cgreel::script::ScriptStatus::ok) check_stored_data(h.run.frames);
    return 0;
}

}  // namespace script_fuzz
