#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "picture_bmp_builder.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::ConversionSettings;
using cgreel::frame_pixels;
using cgreel::LevelFrame;
using cgreel::picture::PictureRefusal;

cgreel::picture::ConversionSettings settings(int area, int xpos = 0, int ypos = 0, int area_loop = 0) {
    cgreel::picture::ConversionSettings s{};
    s.mesh = 1;
    s.adjust = 1;
    s.area = static_cast<float>(area / 100.0);
    s.xpos = static_cast<float>(xpos / 100.0);
    s.ypos = static_cast<float>(ypos / 100.0);
    s.area_loop = area_loop;
    return s;
}

// A frame with the grey preview the conversion leaves in the planes.
struct Converted {
    PictureRefusal refusal;
    std::vector<std::uint8_t> levels;
    std::array<std::vector<std::uint8_t>, 3> preview;
};

Converted converted(PictureRefusal refusal, const LevelFrame& frame) {
    const auto& p = planes();
    if (refusal != PictureRefusal::none) return {refusal, {}, {}};
    return {refusal,
            std::vector<std::uint8_t>(frame.levels, frame.levels + frame_pixels),
            {std::vector<std::uint8_t>(p.red, p.red + frame_pixels),
             std::vector<std::uint8_t>(p.green, p.green + frame_pixels),
             std::vector<std::uint8_t>(p.blue, p.blue + frame_pixels)}};
}

bool operator==(const Converted& a, const Converted& b) {
    return a.refusal == b.refusal && a.levels == b.levels && a.preview == b.preview;
}

void PrintTo(const Converted& c, std::ostream* os) { *os << "refusal " << static_cast<int>(c.refusal); }

// Every pixel through the planes, the way the conversion went before it
// could read stored rows.
Converted convert_through_planes(const Bytes& file, const cgreel::picture::ConversionSettings& s) {
    static LevelFrame frame;
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    const PictureRefusal refusal = cgreel::picture::read_picture(work().reader, memory_source(), planes());
    if (refusal == PictureRefusal::none) {
        cgreel::picture::resample_window(work().resampler, planes(), s);
        cgreel::picture::quantize_levels(work().quantizer, planes(), s, frame);
    }
    return converted(refusal, frame);
}

Converted convert_from_memory(const Bytes& file, const cgreel::picture::ConversionSettings& s) {
    static LevelFrame frame;
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    return converted(cgreel::picture::convert_source(work(), memory_source(), s, frame), frame);
}

// From a file, where the rows before the window are passed over by seeking;
// a file of each test's own, as tests run side by side.
Converted convert_from_file(const Bytes& file, const cgreel::picture::ConversionSettings& s) {
    static LevelFrame frame;
    const std::string path =
        testing::TempDir() + "cgreel_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    const PictureRefusal refusal = cgreel::picture::convert_picture(work(), system_files(), s, path.c_str(), frame);
    std::filesystem::remove(path);
    return converted(refusal, frame);
}

Bytes random_bmp24(int width, int height, bool top_down, std::mt19937& random) {
    Bytes pixels = stored_rows(width, height, 24, [&](int, int) { return static_cast<std::uint32_t>(random()); });
    return bmp_bytes({.width = width, .height = top_down ? -height : height, .bits = 24, .pixel_data = pixels});
}

struct WindowCase {
    const char* name;
    cgreel::picture::ConversionSettings settings;
};

const WindowCase windows[] = {
    {"whole", settings(100)},
    {"corner", settings(50, 50, -50)},
    {"small", settings(7, -30, 40)},
    {"wrapping", settings(100, 50, 50, 1)},
    {"above_and_left", settings(80, -50, -50, 1)},
};

struct ShapeCase {
    const char* name;
    int width, height;
    bool top_down;
};

// Widths of every row padding, pictures higher and wider than the window,
// and pictures stored top row first.
const ShapeCase shapes[] = {
    {"one_pixel", 1, 1, false},   {"padded_by_3", 5, 3, false},    {"padded_by_2", 6, 40, false},
    {"padded_by_1", 7, 9, true},  {"vga", 640, 480, false},       {"vga_top_down", 640, 480, true},
    {"wide", 3000, 20, false},    {"tall", 30, 2000, true},       {"largest", 2048, 1024, false},
};

// Rows are read a band at a time: bands of one byte hold only each output
// row's own rows, bands of 4 KB a few rows more, and the default band
// holds the smaller pictures whole.
constexpr std::size_t band_sizes[] = {1, 4096, cgreel::picture::default_band_bytes};

struct BandSize {
    explicit BandSize(std::size_t bytes) { work().band_bytes = bytes; }
    ~BandSize() { work().band_bytes = cgreel::picture::default_band_bytes; }
    BandSize(const BandSize&) = delete;
    BandSize& operator=(const BandSize&) = delete;
};

TEST(PicturePipeline, StoredRowsConvertAsThePlanes) {
    std::mt19937 random(5);
    for (const ShapeCase& shape : shapes) {
        const Bytes file = random_bmp24(shape.width, shape.height, shape.top_down, random);
        for (const WindowCase& window : windows) {
            const Converted expected = convert_through_planes(file, window.settings);
            ASSERT_EQ(expected.refusal, PictureRefusal::none);
            for (std::size_t band : band_sizes) {
                SCOPED_TRACE(testing::Message() << shape.name << ", " << window.name << ", bands of " << band);
                const BandSize band_size(band);
                EXPECT_EQ(convert_from_memory(file, window.settings), expected);
                EXPECT_EQ(convert_from_file(file, window.settings), expected);
            }
        }
    }
}

// Bytes missing at the end read as 0xFF in stored rows as in planes,
// whether the file ends inside the window's rows, before them or inside the
// headers.
TEST(PicturePipeline, ACutShortFileConvertsAsThePlanes) {
    std::mt19937 random(6);
    const Bytes whole = random_bmp24(301, 207, false, random);
    const Bytes top_down = random_bmp24(301, 207, true, random);
    for (std::size_t kept : {std::size_t{20}, std::size_t{54}, std::size_t{55}, std::size_t{3000},
                             whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        for (const Bytes* file : {&whole, &top_down}) {
            const Bytes cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(kept));
            for (const WindowCase& window : windows) {
                const Converted expected = convert_through_planes(cut, window.settings);
                for (std::size_t band : band_sizes) {
                    SCOPED_TRACE(testing::Message() << kept << " bytes, " << window.name << ", bands of " << band);
                    const BandSize band_size(band);
                    EXPECT_EQ(convert_from_memory(cut, window.settings), expected);
                    EXPECT_EQ(convert_from_file(cut, window.settings), expected);
                }
            }
        }
    }
}

// PNG and JPEG pictures of red, green and blue are resampled from the
// decoder's rows, every other kind from the planes.
TEST(PicturePipeline, EveryFixtureConvertsAsThePlanes) {
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(CGREEL_TEST_DATA) + "/pictures")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".bmp" && extension != ".png" && extension != ".jpg") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const WindowCase& window : windows) {
            SCOPED_TRACE(testing::Message() << entry.path().filename().string() << ", " << window.name);
            const Converted expected = convert_through_planes(file, window.settings);
            ASSERT_EQ(expected.refusal, PictureRefusal::none);
            EXPECT_EQ(convert_from_memory(file, window.settings), expected);
        }
        ++fixtures;
    }
    EXPECT_GT(fixtures, 40);
}

#if defined(__GLIBC__)
// The window's rows are stored rows 39 to 60, from byte 35,154 on. A failure
// before them is met in passing over them; rows after the window are never
// read, so a failure there goes unseen.
TEST(PicturePipeline, AReadErrorInStoredRowsIsNotAPicture) {
    std::mt19937 random(7);
    const Bytes whole = random_bmp24(300, 200, false, random);
    for (std::size_t good : {std::size_t{20}, std::size_t{54}, std::size_t{4000}, std::size_t{40'000}, std::size_t{50'000}}) {
        for (std::size_t band : band_sizes) {
            SCOPED_TRACE(testing::Message() << good << " bytes good, bands of " << band);
            const BandSize band_size(band);
            set_planes(3, 2, [](int, int) { return Rgb{1, 2, 3}; });
            FailingFile state{&whole, good, 0};
            ASSERT_TRUE(open_failing_source(state));
            static LevelFrame frame;
            EXPECT_EQ(cgreel::picture::convert_source(work(), memory_source(), settings(10, 0, 50), frame),
                      PictureRefusal::read_failed);
            cgreel::platform::close_source(memory_source());
            EXPECT_EQ(planes().width, 3);
            EXPECT_EQ(planes().height, 2);
        }
    }
}
#else
TEST(PicturePipeline, AReadErrorInStoredRowsIsNotAPicture) {
    GTEST_SKIP() << "the stream that fails part way is a glibc cookie stream (fopencookie)";
}
#endif

}  // namespace
