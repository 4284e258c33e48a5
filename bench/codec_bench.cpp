// The PICS codec against a plain copy of one frame: each case reports
// bytes_per_second over the frame's 11,264 pixels, so a case's time divided
// by Memcpy's is its cost in frame copies.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/limits.hpp"
#include "container/pics_codec.hpp"

namespace {

using cgreel::frame_pixels;
using cgreel::frame_width;
using cgreel::LevelFrame;
namespace codec = cgreel::container;

using FrameMaker = std::unique_ptr<LevelFrame> (*)();

// A gradient over 25 half-levels; odd half-levels become a checkerboard of
// the two levels beside them, as the quantiser's dither makes them.
std::unique_ptr<LevelFrame> dithered_gradient() {
    auto frame = std::make_unique<LevelFrame>();
    // The bottom right corner's value, 2 * 127 + 87 = 341. Dividing by it makes half_level run
    // from 0 at the top left to exactly 24 there.
    const int span = 2 * (frame_width - 1) + (cgreel::frame_height - 1);
    for (int i = 0; i < frame_pixels; ++i) {
        const int column = i % frame_width;
        const int row = i / frame_width;
        const int half_level = (2 * column + row) * (2 * cgreel::darkest_level) / span;
        // An even half-level gives one level on both kinds of square: 6 gives 3 and 3. An odd one
        // splits: 7 gives 3 or 4. The corner's 24 gives at most 25 / 2 = 12, so no level passes
        // the darkest.
        const int level = (half_level + ((column ^ row) & 1)) / 2;
        frame->levels[i] = static_cast<std::uint8_t>(level);
    }
    return frame;
}

std::unique_ptr<LevelFrame> uniform() {
    auto frame = std::make_unique<LevelFrame>();
    std::memset(frame->levels, 6, frame_pixels);
    return frame;
}

// No pixel repeats its predecessor or any step target: the largest stream.
std::unique_ptr<LevelFrame> worst_case() {
    auto frame = std::make_unique<LevelFrame>();
    // Since 128 leaves 7 when divided by 11, a pixel also differs from the one directly above it.
    for (int i = 0; i < frame_pixels; ++i) frame->levels[i] = static_cast<std::uint8_t>(i % 11);
    return frame;
}

// Call it after the timed loop, when the iteration count is final. The rate counts unpacked
// pixels, one byte each, and not the stream's bytes, so that all cases compare with Memcpy.
void count_frames(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frame_pixels);
}

void Memcpy(benchmark::State& state) {
    const auto source = dithered_gradient();
    LevelFrame copy;
    for (auto _ : state) {
        // The compiler must assume the source may have changed and the copy is read; otherwise it
        // could drop a repeated copy whose result nobody uses.
        benchmark::DoNotOptimize(source->levels);
        std::memcpy(copy.levels, source->levels, frame_pixels);
        benchmark::DoNotOptimize(copy.levels);
        benchmark::ClobberMemory();
    }
    count_frames(state);
}

codec::PicsEncoder& encoder() {
    static const auto work = std::make_unique<codec::PicsEncoder>();
    return *work;
}

void Encode(benchmark::State& state, FrameMaker make) {
    const auto frame = make();
    // A PICS stream takes at most 8 bits a pixel, so one byte a pixel holds even the worst case.
    std::vector<std::uint8_t> stream(frame_pixels);
    std::int32_t length = 0;
    for (auto _ : state) {
        length = codec::encode_pics_frame(encoder(), *frame, stream.data());
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
    state.counters["stream_bytes"] = length;
    count_frames(state);
}

void Decode(benchmark::State& state, FrameMaker make) {
    std::vector<std::uint8_t> stream(frame_pixels);
    // Encoding happens once, before timing starts. The frame make() returns lives until this
    // statement ends, long enough for the encoder to read it.
    const std::int32_t length = codec::encode_pics_frame(encoder(), *make(), stream.data());
    LevelFrame frame;
    std::int32_t bytes_read = 0;
    for (auto _ : state) {
        const bool sound = codec::decode_pics_frame(stream.data(), length, frame, bytes_read);
        benchmark::DoNotOptimize(sound);
        benchmark::DoNotOptimize(frame.levels);
        benchmark::ClobberMemory();
    }
    if (bytes_read != length) state.SkipWithError("decoder did not read the whole stream");
    state.counters["stream_bytes"] = length;
    count_frames(state);
}

BENCHMARK(Memcpy);
// The second argument names the case in the report, as in Encode/dithered_gradient; the third is
// the function passed as make.
BENCHMARK_CAPTURE(Encode, dithered_gradient, dithered_gradient);
BENCHMARK_CAPTURE(Encode, uniform, uniform);
BENCHMARK_CAPTURE(Encode, worst_case, worst_case);
BENCHMARK_CAPTURE(Decode, dithered_gradient, dithered_gradient);
BENCHMARK_CAPTURE(Decode, uniform, uniform);
BENCHMARK_CAPTURE(Decode, worst_case, worst_case);

}  // namespace
