// The picture pipeline, each stage beside a baseline measured in the same
// run: load_picture, and convert_picture (24-bit pictures resampled from
// their stored rows), beside one fread of the same file, resample_window
// and quantize_levels beside a plain copy of the planes they read; the
// resampling stages on each path of the resampler.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "bmp_builder.hpp"
#include "picture/conversion.hpp"
#include "picture/picture_reader.hpp"
#include "picture/preview_writer.hpp"
#include "picture/resampler.hpp"

namespace {

using cgreel::picture::ColorPlanes;

// One set of working memory serves all the cases, kept on the heap because its planes take
// megabytes. Whatever a case leaves in the planes or the resampler's path is still there for the
// next, so each case sets what it depends on before its loop.
cgreel::picture::PictureWork& work() {
    static const auto picture_work = std::make_unique<cgreel::picture::PictureWork>();
    return *picture_work;
}

struct BenchPicture {
    const char* name;
    int width, height, bits;
};

// A case's first argument is an index into this table, so the DenseRange and ArgsProduct bounds of
// 0 to 2 must follow its length. The last entry has 2048 * 1024 = 2,097,152 pixels, exactly what
// the planes can hold.
constexpr BenchPicture bench_pictures[] = {
    {"vga_24", 640, 480, 24},
    {"vga_8", 640, 480, 8},
    {"largest_24", 2048, 1024, 24},
};

// The largest picture file read whole by the fread baseline.
std::uint8_t file_bytes[54 + 1024 + 3 * cgreel::max_picture_pixels + 4096];
cgreel::picture::ColorPlanes copy_target;

const std::string& bench_directory() {
    static std::string directory = [] {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/cgreel-picture-bench-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        return std::string(name);
    }();
    return directory;
}

std::string picture_path(const BenchPicture& picture) {
    return bench_directory() + "/" + picture.name + ".bmp";
}

// Pixel bytes and palette of pseudo-random values: loading must not depend on
// what the picture shows.
std::uint8_t scattered_byte(std::size_t i) { return static_cast<std::uint8_t>(i * 2654435761u >> 13); }

void write_picture(const BenchPicture& p) {
    picture_test::BmpFields fields{.width = p.width, .height = p.height, .bits = static_cast<std::uint16_t>(p.bits)};
    // Only the 8-bit picture has a palette: 256 entries, each taking three of the scattered bytes
    // from a group of four.
    if (p.bits == 8) {
        for (std::size_t i = 0; i < 256; ++i) {
            fields.palette.push_back({scattered_byte(4 * i), scattered_byte(4 * i + 1), scattered_byte(4 * i + 2)});
        }
    }
    // BMP rows are padded to a multiple of four bytes. A row of 640 pixels at 24 bits is 1920
    // bytes and stays so; one of 1918 would become 1920.
    const std::size_t row = (static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.bits / 8) + 3) / 4 * 4;
    fields.pixel_data.resize(row * static_cast<std::size_t>(p.height));
    for (std::size_t i = 0; i < fields.pixel_data.size(); ++i) fields.pixel_data[i] = scattered_byte(i);
    const picture_test::Bytes file = picture_test::bmp_bytes(fields);
    std::FILE* out = std::fopen(picture_path(p).c_str(), "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size()) std::abort();
    std::fclose(out);
}

// The library may call a case's function several times while it settles on an iteration count, so
// the flag keeps the files from being written again. Each case that reads a file calls this
// itself, and so can be run alone through a filter.
void prepare_pictures() {
    static bool prepared = false;
    if (prepared) return;
    for (const BenchPicture& p : bench_pictures) write_picture(p);
    prepared = true;
}

void load_picture_case(benchmark::State& state) {
    prepare_pictures();
    const BenchPicture& p = bench_pictures[state.range(0)];
    std::string path = picture_path(p);
    cgreel::platform::FileLayer files = cgreel::platform::system_files();
    for (auto _ : state) {
        if (cgreel::picture::load_picture(work().reader, files, work().planes, path.c_str()) !=
            cgreel::picture::PictureRefusal::none) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(work().planes.red[0]);
    }
    state.SetLabel(p.name);
}

// Declared here because convert_picture_case needs it before its definition, which stands with the
// plane cases below.
cgreel::picture::ConversionSettings bench_settings();

// Each path of the resampler beside the plain one, in the same run.
struct NamedResamplerPath {
    cgreel::picture::ResamplerPath path;
    const char* name;
};

constexpr NamedResamplerPath resampler_paths[] = {
    {cgreel::picture::ResamplerPath::plain, "plain"},
    {cgreel::picture::ResamplerPath::sse2, "sse2"},
};
// The inclusive upper bound of the path argument, 1 for two entries. It follows the table, so a
// path added there gets its cases without a change to the registrations.
constexpr int last_resampler_path = static_cast<int>(std::size(resampler_paths)) - 1;

// Sets the resampler to the path the case's second argument names; false,
// with the case skipped, where this build lacks it.
bool take_resampler_path(benchmark::State& state) {
    // Argument 0 picks the picture or size and argument 1 the path. Callers must return at once on
    // false, since the case is already marked as skipped and the shared resampler still holds an
    // earlier path.
    const cgreel::picture::ResamplerPath path = resampler_paths[state.range(1)].path;
    if (!cgreel::picture::resampler_path_available(path)) {
        state.SkipWithError("this build lacks the path");
        return false;
    }
    work().resampler.path = path;
    return true;
}

std::string with_path_name(const std::string& label, const benchmark::State& state) {
    return label + " " + resampler_paths[state.range(1)].name;
}

void convert_picture_case(benchmark::State& state) {
    static cgreel::LevelFrame frame;
    // This comes before the files are prepared, so a case whose path is missing costs nothing
    // more.
    if (!take_resampler_path(state)) return;
    prepare_pictures();
    const BenchPicture& p = bench_pictures[state.range(0)];
    std::string path = picture_path(p);
    cgreel::platform::FileLayer files = cgreel::platform::system_files();
    const cgreel::picture::ConversionSettings settings = bench_settings();
    for (auto _ : state) {
        if (cgreel::picture::convert_picture(work(), files, settings, path.c_str(), frame) !=
            cgreel::picture::PictureRefusal::none) {
            state.SkipWithError("conversion failed");
        }
        benchmark::DoNotOptimize(frame.levels[0]);
    }
    // The label joins both arguments, for example "vga_24 sse2".
    state.SetLabel(with_path_name(p.name, state));
}

void fread_baseline(benchmark::State& state) {
    prepare_pictures();
    const BenchPicture& p = bench_pictures[state.range(0)];
    std::string path = picture_path(p);
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        // The request is larger than the largest of the pictures, so fread stops at the end of the
        // file and a short count is the normal result. Opening and closing are timed too, as the
        // measured functions are also given a path and not an open file.
        std::size_t got = std::fread(file_bytes, 1, sizeof file_bytes, in);
        std::fclose(in);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(file_bytes[0]);
    }
    state.SetLabel(p.name);
}

BENCHMARK(load_picture_case)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
// Every picture is paired with every path: 3 * 2 = 6 cases.
BENCHMARK(convert_picture_case)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 2, 1), benchmark::CreateDenseRange(0, last_resampler_path, 1)})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(fread_baseline)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// One picture size per sampling step: 0.25, 0.2, 1/6, 1/7 and 1/8.
constexpr int step_widths[] = {128, 320, 384, 448, 640};

// Width times height must not exceed max_picture_pixels; the largest size used here is 640 * 480 =
// 307,200. The values wrap at 256 and differ between planes: blue, for one, changes only every 32
// pixels.
void fill_planes(int width, int height) {
    work().planes.width = width;
    work().planes.height = height;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
        work().planes.red[i] = static_cast<std::uint8_t>(i * 7);
        work().planes.green[i] = static_cast<std::uint8_t>(i * 13 >> 3);
        work().planes.blue[i] = static_cast<std::uint8_t>(i >> 5);
    }
}

cgreel::picture::ConversionSettings bench_settings() {
    // The braces give the fields not assigned below a defined start value, so no case runs on
    // leftover stack contents.
    cgreel::picture::ConversionSettings settings{};
    settings.area = 1.0f;
    settings.mesh = 1;
    settings.adjust = 1;
    return settings;
}

// Takes a count of pixels, not bytes: with one byte per pixel in each of three planes, 76,800
// pixels copy 230,400 bytes.
void copy_planes(int pixels) {
    std::memcpy(copy_target.red, work().planes.red, static_cast<std::size_t>(pixels));
    std::memcpy(copy_target.green, work().planes.green, static_cast<std::size_t>(pixels));
    std::memcpy(copy_target.blue, work().planes.blue, static_cast<std::size_t>(pixels));
    benchmark::DoNotOptimize(copy_target.red[0]);
}

// Sampling does not depend on the pixel values, so the output the previous
// iteration left in the first bytes of the planes costs the same.
void resample_case(benchmark::State& state) {
    if (!take_resampler_path(state)) return;
    const int width = step_widths[state.range(0)];
    // All sizes are 4:3, such as 128 x 96 and 640 x 480, and each width is a multiple of four, so
    // the division is exact.
    const int height = width * 3 / 4;
    fill_planes(width, height);
    const cgreel::picture::ConversionSettings settings = bench_settings();
    for (auto _ : state) {
        // The output lands in the same planes as the input, so the source size is set again before
        // each call. That way each iteration is given the full picture.
        work().planes.width = width;
        work().planes.height = height;
        cgreel::picture::resample_window(work().resampler, work().planes, settings);
        benchmark::DoNotOptimize(work().planes.red[0]);
    }
    state.SetLabel(with_path_name(std::to_string(width) + "x" + std::to_string(height), state));
}

// Copies the whole source picture, not just the resampled result, so the ratio tells what
// resampling costs against reading its input once.
void resample_copy_baseline(benchmark::State& state) {
    const int width = step_widths[state.range(0)];
    const int height = width * 3 / 4;
    fill_planes(width, height);
    for (auto _ : state) copy_planes(width * height);
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// Five sizes on two paths make ten cases; the baseline needs only the five sizes, as a copy takes
// no path.
BENCHMARK(resample_case)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 4, 1), benchmark::CreateDenseRange(0, last_resampler_path, 1)})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(resample_copy_baseline)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void quantize_case(benchmark::State& state) {
    static cgreel::LevelFrame frame;
    // The quantiser's input has the frame's own size, one pixel for each of the 11,264 levels.
    // Filling also replaces whatever picture an earlier case left in the planes.
    fill_planes(cgreel::frame_width, cgreel::frame_height);
    const cgreel::picture::ConversionSettings settings = bench_settings();
    for (auto _ : state) {
        cgreel::picture::quantize_levels(work().quantizer, work().planes, settings, frame);
        benchmark::DoNotOptimize(frame.levels[0]);
    }
}

void quantize_copy_baseline(benchmark::State& state) {
    fill_planes(cgreel::frame_width, cgreel::frame_height);
    // Three planes of 11,264 bytes, so 33,792 bytes an iteration.
    for (auto _ : state) copy_planes(cgreel::frame_pixels);
}

BENCHMARK(quantize_case)->Unit(benchmark::kMicrosecond);
BENCHMARK(quantize_copy_baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
