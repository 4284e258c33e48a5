#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "picture/picture_reader.hpp"
#include "picture/preview_writer.hpp"
#include "picture_bmp_builder.hpp"
#include "test_support.hpp"

namespace {

using namespace picture_test;
using cgreel::platform::WriteResult;

WriteResult write_preview(const std::string& path) {
    return cgreel::picture::write_preview_bmp(work().preview, system_files(), planes(), path.c_str());
}

// Each channel follows its own formula, so swapped channels, rows or columns show. Green wraps
// from row 86 on: pixel (127, 87) is {254, 5, 40}, as 87 x 3 = 261.
Rgb preview_colour(int x, int y) {
    return {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(x ^ y)};
}

Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Lowest byte first, as BMP stores its numbers: 36 84 00 00 in hex reads as 33,846. The caller
// makes sure that four bytes follow at.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

std::string scratch(const char* name) { return testing::TempDir() + "cgreel_preview_" + name; }

TEST(PreviewWriter, WritesTheFrameBottomRowFirst) {
    set_planes(128, 88, preview_colour);
    std::string path = scratch("frame.bmp");
    ASSERT_EQ(write_preview(path), WriteResult::written);
    Bytes b = file_bytes(path);
    // 54 bytes of headers and 88 rows of 128 x 3 = 384 bytes. 384 is a multiple of four, so the
    // rows need no padding.
    ASSERT_EQ(b.size(), 33'846u);
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
    };
    // Two-byte values are also stored low byte first, which puts 'B' in the low half. The 0 at
    // offset 34 is the image size, which BMP lets an uncompressed picture leave at zero.
    const Field fields[] = {{0, 2, 'B' | 'M' << 8}, {2, 4, 33'846}, {6, 4, 0},   {10, 4, 54}, {14, 4, 40},
                            {18, 4, 128},         {22, 4, 88},     {26, 2, 1},   {28, 2, 24}, {30, 4, 0},
                            {34, 4, 0},           {38, 4, 2834},   {42, 4, 2834}, {46, 4, 0}, {50, 4, 0}};
    for (const Field& f : fields) {
        std::uint32_t value = f.size == 2 ? static_cast<std::uint32_t>(b[f.offset] | b[f.offset + 1] << 8)
                                          : u32(b, f.offset);
        EXPECT_EQ(value, f.value) << "offset " << f.offset;
    }
    // Byte 54 belongs to pixel (0, 87), and row 0 comes last, from byte 33,462 on. Each pixel is
    // stored blue, green, red.
    for (int y = 87, at = 54; y >= 0; --y) {
        for (int x = 0; x < 128; ++x, at += 3) {
            Rgb c = preview_colour(x, y);
            ASSERT_EQ((Rgb{b[at + 2u], b[at + 1u], b[at + 0u]}), c) << x << "," << y;
        }
    }
    std::filesystem::remove(path);
}

TEST(PreviewWriter, ReadsBackAsTheSamePicture) {
    set_planes(128, 88, preview_colour);
    std::string path = scratch("round_trip.bmp");
    ASSERT_EQ(write_preview(path), WriteResult::written);
    // Clears away the picture just written; otherwise a load that left the planes alone would
    // pass.
    set_planes(2, 2, [](int, int) { return Rgb{}; });
    ASSERT_EQ(load_file(path).result, 0);
    ASSERT_EQ(planes().width, 128);
    ASSERT_EQ(planes().height, 88);
    for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 128; ++x) ASSERT_EQ(plane_pixel(x, y), preview_colour(x, y));
    }
    std::filesystem::remove(path);
}

TEST(PreviewWriter, ReportsFilesThatCannotBeCreatedOrWritten) {
    std::filesystem::create_directories(scratch("dir"));
    struct Case {
        std::string path;
        WriteResult result;
    };
    // The first three fail on opening: a missing parent folder, then a folder in place of a file,
    // with and without the slash. /dev/full opens but refuses the data, so that failure comes only
    // in writing.
    const Case cases[] = {
        {scratch("missing_dir/p.bmp"), WriteResult::cannot_open},
        {scratch("dir"), WriteResult::cannot_open},
        {scratch("dir/"), WriteResult::cannot_open},
#if !defined(_WIN32)
        {"/dev/full", WriteResult::write_failed},
#endif
    };
    for (const Case& c : cases) {
        set_planes(128, 88, preview_colour);
        EXPECT_EQ(write_preview(c.path), c.result) << c.path;
        // A failed write must leave the planes as they were; the last pixel stands for them.
        EXPECT_EQ(plane_pixel(127, 87), preview_colour(127, 87));
    }
#if defined(_WIN32)
    // No device there is always full; a file that another program holds
    // open cannot be replaced, which fails the write as late.
    {
        const std::string held_path = scratch("held.bmp");
        cgreel::testing::write_file(held_path, std::string("old"));
        {
            cgreel::testing::HeldOpen held(held_path);
            ASSERT_TRUE(held.held());
            set_planes(128, 88, preview_colour);
            EXPECT_EQ(write_preview(held_path), WriteResult::write_failed);
        }
        // The failed write must not have touched the old contents. The inner block has ended by
        // now, so the file is no longer held and can be read and removed.
        EXPECT_EQ(cgreel::testing::read_text(held_path), "old");
        std::filesystem::remove(held_path);
    }
#endif
    // The writer must not make missing folders itself.
    EXPECT_FALSE(std::filesystem::exists(scratch("missing_dir")));
    std::filesystem::remove_all(scratch("dir"));
}

// A line writes its preview once its picture's working set has gone on to
// the next picture: what it kept must write the planes the conversion left,
// with and without the dither, for every kind of picture.
TEST(PreviewWriter, AKeptGreyPreviewWritesThePlanesItWasKeptFrom) {
    static cgreel::LevelFrame frame;
    static cgreel::picture::GreyPreview kept;
    const std::string from_planes = scratch("from_planes.bmp");
    const std::string from_kept = scratch("from_kept.bmp");
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(CGREEL_TEST_DATA) + "/pictures")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".bmp" && extension != ".png" && extension != ".jpg") continue;
        const Bytes file = file_bytes(entry.path().string());
        for (const std::int32_t mesh : {0, 1}) {
            SCOPED_TRACE(testing::Message() << entry.path().filename().string() << ", mesh " << mesh);
            const cgreel::picture::ConversionSettings settings{"", "", mesh, 1, 0, 0.8F, 0.1F, -0.2F};
            cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
            ASSERT_EQ(cgreel::picture::convert_source(work(), memory_source(), settings, frame),
                      cgreel::picture::PictureRefusal::none);
            cgreel::picture::keep_grey_preview(planes(), kept);
            ASSERT_EQ(write_preview(from_planes), WriteResult::written);
            ASSERT_EQ(cgreel::picture::write_preview_bmp(work().preview, system_files(), kept, from_kept.c_str()),
                      WriteResult::written);
            EXPECT_EQ(file_bytes(from_kept), file_bytes(from_planes));
        }
        ++fixtures;
    }
    EXPECT_GT(fixtures, 40);
    std::filesystem::remove(from_planes);
    std::filesystem::remove(from_kept);
}

}  // namespace
