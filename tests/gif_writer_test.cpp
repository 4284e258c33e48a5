// Animated GIFs as giflib, an independent decoder, reads them back: every
// pixel of every frame in its grey, the screen, the loop and the delays.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cgreel/limits.hpp"
#include "platform/file_layer.hpp"
#include "test_support.hpp"
#include "unpack/gif_writer.hpp"

namespace {

using cgreel::frame_height;
using cgreel::frame_pixels;
using cgreel::frame_width;
using cgreel::LevelFrame;
using cgreel::platform::WriteResult;
using cgreel::testing::ScratchDir;
namespace unpack = cgreel::unpack;

// The grey each level is shown in, written out rather than computed.
constexpr std::uint8_t level_grey[13] = {255, 233, 212, 191, 170, 148, 127, 106, 85, 63, 42, 21, 0};

std::uint8_t expected_grey(std::uint8_t level) { return level < 13 ? level_grey[level] : 0; }

// Big enough that no test keeps one on the stack.
std::unique_ptr<unpack::GifWriter> make_writer() { return std::make_unique<unpack::GifWriter>(); }

using Delays = std::vector<std::uint16_t>;

// One delay for every frame, or each frame's own.
WriteResult write_gif(const std::string& path, const std::vector<const LevelFrame*>& frames, const Delays& delays) {
    static const std::unique_ptr<unpack::GifWriter> writer = make_writer();
    cgreel::platform::FileLayer files = cgreel::platform::system_files();
    return unpack::write_animation_gif(*writer, files, path.c_str(), frames.data(), delays.data(),
                                       static_cast<int>(frames.size()));
}

WriteResult write_gif(const std::string& path, const std::vector<const LevelFrame*>& frames, std::uint16_t delay) {
    return write_gif(path, frames, Delays(frames.size(), delay));
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using DecodedGif = std::unique_ptr<GifFileType, GifCloser>;

// The whole file read by giflib, or null (with a failure recorded) when it
// does not decode.
DecodedGif decode(const std::string& path) {
    int error = 0;
    DecodedGif gif(DGifOpenFileName(path.c_str(), &error));
    if (gif == nullptr) {
        ADD_FAILURE() << "giflib cannot open " << path << ": " << GifErrorString(error);
        return nullptr;
    }
    if (DGifSlurp(gif.get()) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot decode " << path << ": " << GifErrorString(gif->Error);
        return nullptr;
    }
    return gif;
}

void expect_image_shows(const GifFileType& gif, int index, const LevelFrame& frame) {
    const SavedImage& image = gif.SavedImages[index];
    ASSERT_EQ(image.ImageDesc.Left, 0);
    ASSERT_EQ(image.ImageDesc.Top, 0);
    ASSERT_EQ(image.ImageDesc.Width, frame_width);
    ASSERT_EQ(image.ImageDesc.Height, frame_height);
    ASSERT_FALSE(image.ImageDesc.Interlace);
    ASSERT_EQ(image.ImageDesc.ColorMap, nullptr);
    const ColorMapObject& colours = *gif.SColorMap;
    for (int i = 0; i < frame_pixels; ++i) {
        const int index_in_map = image.RasterBits[i];
        ASSERT_LT(index_in_map, colours.ColorCount) << "pixel " << i;
        const GifColorType colour = colours.Colors[index_in_map];
        const std::uint8_t grey = expected_grey(frame.levels[i]);
        ASSERT_TRUE(colour.Red == grey && colour.Green == grey && colour.Blue == grey)
            << "image " << index << ", pixel " << i % frame_width << "," << i / frame_width << ": level "
            << int{frame.levels[i]} << " came back as " << int{colour.Red} << "," << int{colour.Green} << ","
            << int{colour.Blue};
    }
}

void expect_animation(const std::string& path, const std::vector<const LevelFrame*>& frames, const Delays& delays) {
    DecodedGif gif = decode(path);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size()));
    ASSERT_NE(gif->SColorMap, nullptr);
    for (int i = 0; i < gif->ImageCount; ++i) {
        expect_image_shows(*gif, i, *frames[static_cast<std::size_t>(i)]);
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK) << "image " << i;
        EXPECT_EQ(control.DelayTime, delays[static_cast<std::size_t>(i)]) << "image " << i;
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR) << "image " << i;
        EXPECT_TRUE(control.DisposalMode == DISPOSAL_UNSPECIFIED || control.DisposalMode == DISPOSE_DO_NOT)
            << "image " << i;
    }
}

void expect_animation(const std::string& path, const std::vector<const LevelFrame*>& frames, std::uint16_t delay) {
    expect_animation(path, frames, Delays(frames.size(), delay));
}

using FrameMaker = void (*)(LevelFrame&);

void all_white(LevelFrame& frame) { std::memset(frame.levels, 0, frame_pixels); }
void all_black(LevelFrame& frame) { std::memset(frame.levels, 12, frame_pixels); }

void gradient(LevelFrame& frame) {
    for (int i = 0; i < frame_pixels; ++i) {
        const int x = i % frame_width;
        const int y = i / frame_width;
        frame.levels[i] = static_cast<std::uint8_t>((x + y) * 13 / (frame_width + frame_height - 1));
    }
}

void checkerboard(LevelFrame& frame) {
    for (int i = 0; i < frame_pixels; ++i) {
        frame.levels[i] = static_cast<std::uint8_t>((i % frame_width + i / frame_width) % 2 == 0 ? 3 : 9);
    }
}

// A different level in every pixel, as far as chance allows: the dictionary
// fills and starts over inside the frame.
void random_levels(LevelFrame& frame, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 12);
    for (std::uint8_t& pixel : frame.levels) pixel = static_cast<std::uint8_t>(level(random));
}
void random_levels(LevelFrame& frame) { random_levels(frame, 1); }

// Runs far longer than a row, down to single pixels.
void long_runs(LevelFrame& frame) {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> level(0, 12);
    std::uniform_int_distribution<int> run(1, 3000);
    for (int i = 0; i < frame_pixels;) {
        const auto value = static_cast<std::uint8_t>(level(random));
        for (int end = std::min(frame_pixels, i + run(random)); i < end; ++i) frame.levels[i] = value;
    }
}

// Levels a frame should never hold still come out as the darkest grey.
void beyond_darkest(LevelFrame& frame) {
    for (int i = 0; i < frame_pixels; ++i) {
        const std::uint8_t values[] = {0, 12, 13, 15, 16, 200, 255};
        frame.levels[i] = values[i % 7];
    }
}

struct FrameKind {
    const char* name;
    FrameMaker make;
};

constexpr FrameKind frame_kinds[] = {
    {"all white", all_white}, {"all black", all_black},         {"gradient", gradient},
    {"checkerboard", checkerboard}, {"random levels", random_levels}, {"long runs", long_runs},
    {"levels beyond the darkest", beyond_darkest},
};

TEST(GifWriter, EveryKindOfFrameDecodesToItsGreys) {
    ScratchDir scratch;
    for (const FrameKind& kind : frame_kinds) {
        SCOPED_TRACE(kind.name);
        auto frame = std::make_unique<LevelFrame>();
        kind.make(*frame);
        const std::string path = (scratch / "frame.gif").string();
        ASSERT_EQ(write_gif(path, {frame.get()}, 10), WriteResult::written);
        expect_animation(path, {frame.get()}, 10);
    }
}

// Frames one after another, some given more than once and next to
// themselves; whatever one frame leaves in the writer must not reach the
// next.
TEST(GifWriter, AnimationKeepsEveryFrameInOrder) {
    std::vector<std::unique_ptr<LevelFrame>> kinds;
    for (const FrameKind& kind : frame_kinds) {
        kinds.push_back(std::make_unique<LevelFrame>());
        kind.make(*kinds.back());
    }
    std::vector<const LevelFrame*> frames;
    for (const auto& frame : kinds) frames.push_back(frame.get());
    for (const auto& frame : kinds) frames.insert(frames.begin(), frame.get());
    frames.push_back(kinds[4].get());
    frames.push_back(kinds[4].get());
    ScratchDir scratch;
    const std::string path = (scratch / "animation.gif").string();
    ASSERT_EQ(write_gif(path, frames, 7), WriteResult::written);
    expect_animation(path, frames, 7);
}

TEST(GifWriter, ManyRandomFramesAllDecode) {
    std::vector<std::unique_ptr<LevelFrame>> owned;
    std::vector<const LevelFrame*> frames;
    for (unsigned seed = 10; seed < 40; ++seed) {
        owned.push_back(std::make_unique<LevelFrame>());
        random_levels(*owned.back(), seed);
        frames.push_back(owned.back().get());
    }
    ScratchDir scratch;
    const std::string path = (scratch / "random.gif").string();
    ASSERT_EQ(write_gif(path, frames, 4), WriteResult::written);
    expect_animation(path, frames, 4);
}

TEST(GifWriter, EachDelayReachesEveryFrame) {
    auto frame = std::make_unique<LevelFrame>();
    gradient(*frame);
    const std::vector<const LevelFrame*> three = {frame.get(), frame.get(), frame.get()};
    ScratchDir scratch;
    const std::string path = (scratch / "delay.gif").string();
    for (std::uint16_t delay : {0, 1, 2, 14, 33, 100, 255, 256, 65535}) {
        SCOPED_TRACE(delay);
        ASSERT_EQ(write_gif(path, three, delay), WriteResult::written);
        expect_animation(path, three, delay);
    }
    const Delays each_its_own = {0, 1, 2, 14, 33, 100, 255, 256, 65535};
    const std::vector<const LevelFrame*> frames(each_its_own.size(), frame.get());
    ASSERT_EQ(write_gif(path, frames, each_its_own), WriteResult::written);
    expect_animation(path, frames, each_its_own);
}

TEST(GifWriter, ScreenIsTheFrameWithTheGreysAsItsColourTable) {
    auto frame = std::make_unique<LevelFrame>();
    gradient(*frame);
    ScratchDir scratch;
    const std::string path = (scratch / "screen.gif").string();
    ASSERT_EQ(write_gif(path, {frame.get()}, 10), WriteResult::written);
    // giflib accepts either version and does not say which the file names.
    const cgreel::testing::Bytes bytes = cgreel::testing::read_file(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    DecodedGif gif = decode(path);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->SWidth, frame_width);
    EXPECT_EQ(gif->SHeight, frame_height);
    EXPECT_EQ(gif->SBackGroundColor, 0);
    EXPECT_EQ(gif->AspectByte, 0);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 16);
    for (int i = 0; i < 16; ++i) {
        const GifColorType colour = gif->SColorMap->Colors[i];
        const std::uint8_t grey = i < 13 ? level_grey[i] : 0;
        EXPECT_TRUE(colour.Red == grey && colour.Green == grey && colour.Blue == grey) << "entry " << i;
    }
}

TEST(GifWriter, LoopsForEver) {
    auto frame = std::make_unique<LevelFrame>();
    all_white(*frame);
    ScratchDir scratch;
    const std::string path = (scratch / "loop.gif").string();
    ASSERT_EQ(write_gif(path, {frame.get(), frame.get()}, 10), WriteResult::written);
    DecodedGif gif = decode(path);
    ASSERT_NE(gif, nullptr);
    // giflib hangs the extensions before an image on that image.
    int loops_found = 0;
    for (int image = 0; image < gif->ImageCount; ++image) {
        const SavedImage& saved = gif->SavedImages[image];
        for (int i = 0; i < saved.ExtensionBlockCount; ++i) {
            const ExtensionBlock& block = saved.ExtensionBlocks[i];
            if (block.Function != APPLICATION_EXT_FUNC_CODE) continue;
            ASSERT_EQ(block.ByteCount, 11);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(block.Bytes), 11), "NETSCAPE2.0");
            ASSERT_LT(i + 1, saved.ExtensionBlockCount);
            const ExtensionBlock& loop = saved.ExtensionBlocks[i + 1];
            EXPECT_EQ(loop.Function, CONTINUE_EXT_FUNC_CODE);
            ASSERT_EQ(loop.ByteCount, 3);
            EXPECT_EQ(loop.Bytes[0], 1);
            EXPECT_EQ(loop.Bytes[1] | loop.Bytes[2] << 8, 0);
            EXPECT_EQ(image, 0) << "the loop extension comes before the first image";
            ++loops_found;
        }
    }
    EXPECT_EQ(loops_found, 1);
}

TEST(GifWriter, OutputThatCannotBeOpenedLeavesNothing) {
    auto frame = std::make_unique<LevelFrame>();
    all_white(*frame);
    ScratchDir scratch;
    const std::string path = (scratch / "missing" / "animation.gif").string();
    EXPECT_EQ(write_gif(path, {frame.get()}, 10), WriteResult::cannot_open);
    EXPECT_TRUE(cgreel::testing::list_files(scratch.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));
}

}  // namespace
