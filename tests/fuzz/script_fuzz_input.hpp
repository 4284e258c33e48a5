// What the script fuzz target does with one input, shared with the test that
// replays the corpus: the input is a whole script, run in the current
// directory, where it can name two small pictures, a.bmp (24-bit) and b.bmp
// (8-bit). Every input starts from the start values of a run, as a new
// process does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bmp_builder.hpp"
#include "script/command_loop.hpp"

namespace script_fuzz {

inline void write_picture(const char* name, const picture_test::Bytes& file) {
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) std::abort();
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

inline void write_pictures() {
    static const picture_test::Bytes pictures[2] = {
        picture_test::bmp24(16, 11, [](int x, int y) { return static_cast<std::uint32_t>(x * 0x10305 + y * 0x2a0611); }),
        picture_test::bmp_bytes({.width = 16, .height = 11, .bits = 8,
                                 .palette = std::vector<picture_test::Rgb>(256, picture_test::Rgb{9, 99, 199}),
                                 .pixel_data = picture_test::Bytes(16 * 11, 37)}),
    };
    write_picture("a.bmp", pictures[0]);
    write_picture("b.bmp", pictures[1]);
}

// Every frame is new and its own reference, or repeats an earlier new frame.
inline void check_register(const cgreel::FrameRegister& frames) {
    if (frames.frame_count < 0 || frames.frame_count > cgreel::max_frames) std::abort();
    for (int k = 0; k < frames.frame_count; ++k) {
        const int reference = frames.reference_index[k];
        const bool sound_new = frames.is_new[k] == 1 && reference == k;
        const bool sound_repeat = frames.is_new[k] == 0 && reference >= 0 && reference < k &&
                                  frames.is_new[reference] == 1;
        if (!sound_new && !sound_repeat) std::abort();
    }
}

inline cgreel::script::Run& run_context() {
    static const auto run = [] {
        auto made = std::make_unique<cgreel::script::Run>();
        std::FILE* sink = std::fopen("/dev/null", "w");
        if (sink == nullptr) std::abort();
        made->console = cgreel::platform::Console{sink, cgreel::platform::TextEncoding::cp932};
        return made;
    }();
    return *run;
}

inline int run_input(const std::uint8_t* data, std::size_t size) {
    write_pictures();  // a script may have overwritten them with previews
    cgreel::script::Run& run = run_context();
    if (!cgreel::script::load_script_bytes(run.text, data, size)) return 0;
    cgreel::script::run_loaded_script(run);
    check_register(run.frames);
    return 0;
}

}  // namespace script_fuzz
