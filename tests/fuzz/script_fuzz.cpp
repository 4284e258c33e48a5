// Fuzzes the script reader and the command loop with every command, picture
// lines and #save included. The fuzz build opens plain file names only, and
// the target runs in a scratch directory of its own, so a script can reach
// no file outside it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "driver/error_state.hpp"
#include "script/command_loop.hpp"
#include "script/picture_lines.hpp"
#include "script/script_text.hpp"

namespace {

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Two small pictures the scripts can name: a.bmp (24-bit) and b.bmp (8-bit).
void write_pictures() {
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
void check_register() {
    const cgreel::FrameRegister& frames = cgreel::script::frame_register;
    if (frames.frame_count < 0 || frames.frame_count > cgreel::max_frames) std::abort();
    for (int k = 0; k < frames.frame_count; ++k) {
        const int reference = frames.reference_index[k];
        const bool sound_new = frames.is_new[k] == 1 && reference == k;
        const bool sound_repeat = frames.is_new[k] == 0 && reference >= 0 && reference < k &&
                                  frames.is_new[reference] == 1;
        if (!sound_new && !sound_repeat) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char scratch[] = "/tmp/cgreel-script-fuzz-XXXXXX";
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) std::abort();
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_pictures();  // a script may have overwritten them with previews
    // Each input is a run of its own, as if the process had just started:
    // a duplicate frame leaves its path slot as the zero-filled start left it.
    cgreel::driver::clear_error_state();
    std::memset(cgreel::script::frame_register.source_path, 0, sizeof cgreel::script::frame_register.source_path);
    cgreel::script::conversion_settings.xpos = 0.0F;
    if (!cgreel::script::load_script_bytes(data, size)) return 0;
    cgreel::script::run_loaded_script();
    check_register();
    return 0;
}
