// Animated GIFs read back by our own strict decoder, and by giflib, an
// independent decoder, where the build has it: every pixel of every frame
// in its grey, at the frame's own size and enlarged, the screen, the loop
// and the delays, and the end code of frames whose last code lands on each
// width boundary.
#include <gtest/gtest.h>

#if defined(CGREEL_HAVE_GIFLIB)
#include <gif_lib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/limits.hpp"
#include "gif_strict_decoder.hpp"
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

// Big enough that no test keeps one on the stack.
std::unique_ptr<unpack::GifWriter> make_writer() { return std::make_unique<unpack::GifWriter>(); }

using Delays = std::vector<std::uint16_t>;

// One delay for every frame, or each frame's own.
WriteResult write_gif(const std::string& path, const std::vector<const LevelFrame*>& frames, const Delays& delays,
                      int scale = unpack::min_scale) {
    static const std::unique_ptr<unpack::GifWriter> writer = make_writer();
    cgreel::platform::FileLayer files = cgreel::platform::system_files();
    return unpack::write_animation_gif(*writer, files, path.c_str(), frames.data(), delays.data(),
                                       static_cast<int>(frames.size()), scale);
}

WriteResult write_gif(const std::string& path, const std::vector<const LevelFrame*>& frames, std::uint16_t delay) {
    return write_gif(path, frames, Delays(frames.size(), delay));
}

// The palette index a level is written as.
std::uint8_t expected_index(std::uint8_t level) { return level < 13 ? level : 12; }

// The whole file read strictly, or an empty reading (with a failure
// recorded) when it breaks a rule of the format.
cgreel::testing::StrictGif read_strictly(const std::string& path) {
    cgreel::testing::StrictGif gif = cgreel::testing::read_gif_strictly(cgreel::testing::read_file(path));
    if (!gif.error.empty()) {
        ADD_FAILURE() << path << " breaks the format: " << gif.error;
        gif.images.clear();
    }
    return gif;
}

// The level shown at pixel p of a frame drawn scale times as large.
std::uint8_t level_shown(const LevelFrame& frame, int p, int scale) {
    const int x = p % (frame_width * scale) / scale;
    const int y = p / (frame_width * scale) / scale;
    return frame.levels[y * frame_width + x];
}

void expect_strict_animation(const std::string& path, const std::vector<const LevelFrame*>& frames,
                             const Delays& delays, int scale) {
    const cgreel::testing::StrictGif gif = read_strictly(path);
    ASSERT_EQ(gif.images.size(), frames.size());
    EXPECT_EQ(gif.width, frame_width * scale);
    EXPECT_EQ(gif.height, frame_height * scale);
    EXPECT_TRUE(gif.loops_for_ever);
    const int pixels = frame_pixels * scale * scale;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const cgreel::testing::StrictImage& image = gif.images[i];
        ASSERT_EQ(image.indices.size(), static_cast<std::size_t>(pixels)) << "image " << i;
        EXPECT_EQ(image.delay, delays[i]) << "image " << i;
        for (int p = 0; p < pixels; ++p) {
            ASSERT_EQ(image.indices[static_cast<std::size_t>(p)], expected_index(level_shown(*frames[i], p, scale)))
                << "image " << i << ", pixel " << p;
        }
    }
}

#if defined(CGREEL_HAVE_GIFLIB)
// The grey each level is shown in, written out rather than computed.
constexpr std::uint8_t level_grey[13] = {255, 233, 212, 191, 170, 148, 127, 106, 85, 63, 42, 21, 0};

std::uint8_t expected_grey(std::uint8_t level) { return level < 13 ? level_grey[level] : 0; }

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

void expect_image_shows(const GifFileType& gif, int index, const LevelFrame& frame, int scale) {
    const SavedImage& image = gif.SavedImages[index];
    const int width = frame_width * scale;
    ASSERT_EQ(image.ImageDesc.Left, 0);
    ASSERT_EQ(image.ImageDesc.Top, 0);
    ASSERT_EQ(image.ImageDesc.Width, width);
    ASSERT_EQ(image.ImageDesc.Height, frame_height * scale);
    ASSERT_FALSE(image.ImageDesc.Interlace);
    ASSERT_EQ(image.ImageDesc.ColorMap, nullptr);
    const ColorMapObject& colours = *gif.SColorMap;
    for (int i = 0; i < frame_pixels * scale * scale; ++i) {
        const int index_in_map = image.RasterBits[i];
        ASSERT_LT(index_in_map, colours.ColorCount) << "pixel " << i;
        const GifColorType colour = colours.Colors[index_in_map];
        const std::uint8_t level = level_shown(frame, i, scale);
        const std::uint8_t grey = expected_grey(level);
        ASSERT_TRUE(colour.Red == grey && colour.Green == grey && colour.Blue == grey)
            << "image " << index << ", pixel " << i % width << "," << i / width << ": level " << int{level}
            << " came back as " << int{colour.Red} << "," << int{colour.Green} << "," << int{colour.Blue};
    }
}

void expect_giflib_animation(const std::string& path, const std::vector<const LevelFrame*>& frames,
                             const Delays& delays, int scale) {
    DecodedGif gif = decode(path);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->SWidth, frame_width * scale);
    ASSERT_EQ(gif->SHeight, frame_height * scale);
    ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size()));
    ASSERT_NE(gif->SColorMap, nullptr);
    for (int i = 0; i < gif->ImageCount; ++i) {
        expect_image_shows(*gif, i, *frames[static_cast<std::size_t>(i)], scale);
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK) << "image " << i;
        EXPECT_EQ(control.DelayTime, delays[static_cast<std::size_t>(i)]) << "image " << i;
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR) << "image " << i;
        EXPECT_TRUE(control.DisposalMode == DISPOSAL_UNSPECIFIED || control.DisposalMode == DISPOSE_DO_NOT)
            << "image " << i;
    }
}
#endif

void expect_animation(const std::string& path, const std::vector<const LevelFrame*>& frames, const Delays& delays,
                      int scale = unpack::min_scale) {
    expect_strict_animation(path, frames, delays, scale);
#if defined(CGREEL_HAVE_GIFLIB)
    expect_giflib_animation(path, frames, delays, scale);
#endif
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

// Every pixel a square: the dictionary meets the enlarged rows' runs and,
// with random levels, fills and starts over at other places than at the
// frame's own size.
TEST(GifWriter, EnlargedFramesShowEveryPixelAsASquare) {
    ScratchDir scratch;
    const std::string path = (scratch / "enlarged.gif").string();
    auto frame = std::make_unique<LevelFrame>();
    for (const FrameKind& kind : frame_kinds) {
        kind.make(*frame);
        for (int scale : {2, 3, unpack::max_scale}) {
            SCOPED_TRACE(std::string(kind.name) + " at scale " + std::to_string(scale));
            const Delays delays = {7, 9};
            ASSERT_EQ(write_gif(path, {frame.get(), frame.get()}, delays, scale), WriteResult::written);
            expect_animation(path, {frame.get(), frame.get()}, delays, scale);
        }
    }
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

// A run of one level, then noise to the end of the frame: the longer the
// run, the fewer codes the frame takes.
void calm_then_noise(LevelFrame& frame, int calm_pixels) {
    std::minstd_rand noise(1);
    for (int i = 0; i < frame_pixels; ++i) {
        frame.levels[i] = static_cast<std::uint8_t>(i < calm_pixels ? 5 : noise() % 13);
    }
}

// The frame of the report that found the end code one bit too narrow:
// 111 pixels of Python's random.seed(7), randrange(13), then level 5.
void reported_frame(LevelFrame& frame) {
    constexpr std::uint8_t start[] = {
        5, 2, 6,  10, 0, 1, 8, 1, 5,  9, 0,  8,  3, 0, 1,  6, 6,  1,  3,  1, 8,  6, 0, 9, 1, 3, 10, 10,
        9, 0, 9,  9,  6, 0, 3, 0, 8,  2, 4,  6,  2, 8, 1,  9, 4,  8,  10, 2, 1,  9, 9, 10, 3, 5, 1, 8,
        11, 1, 9, 0,  9, 3, 7, 10, 8, 6, 12, 5,  7, 9, 7,  5, 4,  3,  12, 2, 11, 12, 3, 1, 9, 4, 8, 7,
        5, 11, 7, 4,  9, 1, 1, 8,  6, 2, 12, 5,  2, 7, 6,  0, 10, 1,  12, 8, 9,  12, 5, 5, 11, 5, 9};
    static_assert(sizeof start == 111);
    std::memset(frame.levels, 5, frame_pixels);
    std::memcpy(frame.levels, start, sizeof start);
}

// The frame as the only image of a GIF, checked as every GIF is, and its
// image as the strict decoder saw it (an empty one when it saw none).
cgreel::testing::StrictImage written_alone_and_read_back(const std::string& path, const LevelFrame& frame) {
    EXPECT_EQ(write_gif(path, {&frame}, 10), WriteResult::written);
    expect_animation(path, {&frame}, 10);
    const cgreel::testing::StrictGif gif = read_strictly(path);
    return gif.images.size() == 1 ? gif.images[0] : cgreel::testing::StrictImage{};
}

// The decoder widens its codes as soon as its table's next code no longer
// fits; when the last code of a frame makes it do so, the end code must
// come one bit wider. Frames built so that the last code lands on each side
// of every width boundary, and on both sides of the table's reset at 4,096.
TEST(GifWriter, EndCodeComesAsWideAsTheDecoderReadsIt) {
    struct Case {
        int calm_pixels;
        int next_code_at_end;
        int end_code_width;
        int clears_inside;
    };
    const Case cases[] = {
        {1240, 18, 5, 1},  // the last code is the first after the reset
        {1224, 31, 5, 1},   {1223, 32, 6, 1},   {1187, 63, 6, 1},    {1185, 64, 7, 1},
        {1092, 127, 7, 1},  {1091, 128, 8, 1},  {11158, 255, 8, 0},  {11157, 256, 9, 0},
        {10704, 511, 9, 0}, {10702, 512, 10, 0}, {9591, 1023, 10, 0}, {9589, 1024, 11, 0},
        {7053, 2047, 11, 0}, {7051, 2048, 12, 0},
        {1241, 4095, 12, 0},  // one code more and the table starts over
    };
    ScratchDir scratch;
    const std::string path = (scratch / "boundary.gif").string();
    auto frame = std::make_unique<LevelFrame>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.calm_pixels) + " calm pixels");
        calm_then_noise(*frame, c.calm_pixels);
        const cgreel::testing::StrictImage image = written_alone_and_read_back(path, *frame);
        EXPECT_EQ(image.next_code_at_end, c.next_code_at_end);
        EXPECT_EQ(image.end_code_width, c.end_code_width);
        EXPECT_EQ(image.clears_inside, c.clears_inside);
    }
}

TEST(GifWriter, ReportedFrameEndsOnANineBitEndCode) {
    auto frame = std::make_unique<LevelFrame>();
    reported_frame(*frame);
    ScratchDir scratch;
    const std::string path = (scratch / "reported.gif").string();
    const cgreel::testing::StrictImage image = written_alone_and_read_back(path, *frame);
    EXPECT_EQ(image.next_code_at_end, 256);
    EXPECT_EQ(image.end_code_width, 9);
    // The end code 17 in nine bits, after the last code's byte: 11 00, then
    // the block terminator, where the narrow code ended on e9 11.
    const cgreel::testing::Bytes bytes = cgreel::testing::read_file(path);
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(cgreel::testing::Bytes(bytes.end() - 5, bytes.end()),
              (cgreel::testing::Bytes{0xe9, 0x11, 0x00, 0x00, 0x3B}));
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

#if defined(CGREEL_HAVE_GIFLIB)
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

#else
TEST(GifWriter, ScreenIsTheFrameWithTheGreysAsItsColourTable) {
    GTEST_SKIP() << "giflib, the independent decoder, is not in this build";
}

TEST(GifWriter, LoopsForEver) { GTEST_SKIP() << "giflib, the independent decoder, is not in this build"; }
#endif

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
