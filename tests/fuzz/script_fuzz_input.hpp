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
#include <initializer_list>
#include <memory>

#include "script/command_loop.hpp"

namespace script_fuzz {

inline void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void write_pictures() {
    static std::uint8_t file[54 + 1024 + 16 * 11 * 3];
    for (int depth : {24, 8}) {
        std::memset(file, 0, sizeof file);
        int palette = depth == 8 ? 1024 : 0;
        int row = depth == 8 ? 16 : 48;
        std::size_t size = 54 + static_cast<std::size_t>(palette + row * 11);
        file[0] = 'B';
        file[1] = 'M';
        put32(file + 2, static_cast<std::uint32_t>(size));
        put32(file + 10, static_cast<std::uint32_t>(54 + palette));
        put32(file + 14, 40);
        put32(file + 18, 16);
        put32(file + 22, 11);
        file[26] = 1;
        file[28] = static_cast<std::uint8_t>(depth);
        for (std::size_t i = 54; i < size; ++i) file[i] = static_cast<std::uint8_t>(i * 37);
        std::FILE* out = std::fopen(depth == 24 ? "a.bmp" : "b.bmp", "wb");
        if (out == nullptr) std::abort();
        std::fwrite(file, 1, size, out);
        std::fclose(out);
    }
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
