// cgreel --unpack of a 500-frame PICS container (read, check, decode, 500
// PNG frames, the contact sheet and the GIF) beside fwrite of the same files
// with the same sizes: the case's time divided by the baseline's is its cost
// in plain writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"
#include "platform/file_layer.hpp"
#include "platform/files.hpp"
#include "tools/container_tools.hpp"
#include "tools/tool_run.hpp"

namespace {

namespace fs = std::filesystem;

// Equal to max_frames, the most a run can hold, so this cannot be raised on its own.
constexpr int bench_frames = 500;

// Frames that differ from each other as an animation's do: a dithered
// gradient whose edge moves, every tenth frame a repeat.
void fill_frames(cgreel::frames::FrameRegister& frames) {
    const auto encoder = std::make_unique<cgreel::container::PicsEncoder>();
    const auto frame = std::make_unique<cgreel::LevelFrame>();
    const auto stored = std::make_unique<cgreel::frames::StoredFrame>();
    cgreel::frames::clear_register(frames);
    frames.frame_count = bench_frames;
    for (int k = 0; k < bench_frames; ++k) {
        // Frames 9, 19 and so on up to 499 are repeats: 50 of them, leaving 450 to encode and
        // store.
        const bool repeat = k % 10 == 9;
        frames.is_new[k] = repeat ? 0 : 1;
        // A repeat points at the frame before it, which is always a new one: 19 refers to 18. A
        // new frame refers to itself.
        frames.reference_index[k] = repeat ? k - 1 : k;
        if (repeat) continue;
        for (int i = 0; i < cgreel::frame_pixels; ++i) {
            const int x = i % cgreel::frame_width;
            const int y = i / cgreel::frame_width;
            // The sum is at most 127 + 87 = 214, and 214 * 24 / 215 = 23, so the level below never
            // passes (23 + 1) / 2 = 12. Adding k moves the gradient one pixel to the left per
            // frame, wrapping at the frame's width; frame 128 therefore looks like frame 0 but is
            // still stored as new.
            const int half_level = ((x + k) % cgreel::frame_width + y) * 24 / 215;
            frame->levels[i] = static_cast<std::uint8_t>((half_level + ((x ^ y) & 1)) / 2);
        }
        cgreel::container::store_frame(*encoder, *frame, true, *stored);
        cgreel::frames::add_stored_frame(frames, k, *stored);
    }
}

struct Setup {
    fs::path directory;
    fs::path container;
    std::vector<std::uint8_t> block;
};

// Built on the first call and never freed, so the reference stays valid for the whole run and both
// cases share one directory. Building the container is kept out of the timing, because each case
// calls this before its loop.
const Setup& setup() {
    static const Setup* made = [] {
        auto* s = new Setup;
        s->directory = fs::temp_directory_path() / ("cgreel-unpack-bench-" + std::to_string(std::rand()));
        fs::create_directories(s->directory);
        auto work = std::make_unique<cgreel::container::ContainerWork>();
        auto frames = std::make_unique<cgreel::frames::FrameRegister>();
        fill_frames(*frames);
        const cgreel::container::ContainerImage image =
            cgreel::container::build_container(*work, *frames, cgreel::container::ContainerFormat::pics, 30);
        s->container = s->directory / "bench.pics";
        cgreel::platform::FileLayer files = cgreel::platform::system_files();
        if (cgreel::container::write_container(files, image, s->container.c_str()) != cgreel::platform::WriteResult::written) {
            std::abort();
        }
        // One mebibyte of filler for the baseline, which matches the sizes of the unpacked files
        // but not their contents.
        s->block.resize(1 << 20, 0x5A);
        return s;
    }();
    return *made;
}

void unpack_500_frames(benchmark::State& state) {
    const Setup& s = setup();
    // The tool's console text goes to the null device, so a terminal's speed does not enter the
    // time. The stream must stay open until the loop ends, as run->console holds it.
    std::FILE* sink = std::fopen("/dev/null", "w");
    // Both strings need names of their own: the request keeps only pointers into them, and they
    // must live through every iteration.
    const std::string file = s.container.string();
    const std::string directory = (s.directory / "unpacked").string();
    const auto run = std::make_unique<cgreel::tools::ToolRun>();
    run->console = {sink, cgreel::platform::TextEncoding::cp932, nullptr};
    run->files = cgreel::platform::system_files();
    const cgreel::tools::UnpackRequest request{file.c_str(), directory.c_str(), cgreel::tools::container_fps,
                                               cgreel::tools::unscaled};
    for (auto _ : state) {
        if (cgreel::tools::unpack_container(*run, request) != cgreel::tools::ToolStatus::done) {
            state.SkipWithError("unpack failed");
        }
    }
    std::fclose(sink);
    std::uintmax_t bytes = 0;
    // Counted once after the loop. The files are left in place, since fwrite_same_files takes its
    // sizes from them.
    for (const auto& entry : fs::directory_iterator(directory)) bytes += entry.file_size();
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

// The files unpack writes, written again with fwrite from memory.
void fwrite_same_files(benchmark::State& state) {
    const Setup& s = setup();
    const fs::path unpacked = s.directory / "unpacked";
    std::vector<std::pair<fs::path, std::uintmax_t>> files;
    for (const auto& entry : fs::directory_iterator(unpacked)) {
        // Names and sizes are gathered before timing. The copies go beside the unpacked folder,
        // not into it, so they neither disturb this listing nor count as unpacked files in a later
        // one.
        files.emplace_back(s.directory / ("copy-" + entry.path().filename().string()), entry.file_size());
    }
    if (files.empty()) state.SkipWithError("run unpack_500_frames first");
    for (auto _ : state) {
        for (const auto& [path, size] : files) {
            std::FILE* out = std::fopen(path.c_str(), "wb");
            // Large files go out in pieces of at most one block: 2.5 MiB is written as 1, 1 and
            // 0.5 MiB. An empty file is opened and closed with no write.
            for (std::uintmax_t left = size; left > 0;) {
                const std::size_t piece = left < s.block.size() ? static_cast<std::size_t>(left) : s.block.size();
                std::fwrite(s.block.data(), 1, piece, out);
                left -= piece;
            }
            std::fclose(out);
        }
    }
}

// Cases normally run in the order they are registered, and the baseline reads what this one leaves
// on disk, so it has to stay first.
BENCHMARK(unpack_500_frames)->Unit(benchmark::kMillisecond);
BENCHMARK(fwrite_same_files)->Unit(benchmark::kMillisecond);

}  // namespace
