// PNG and JPEG pictures: recognised by their first bytes, their size checked
// from the header before a pixel is decoded, indices past a short palette
// black, and every way such a file can be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/picture_reader.hpp"
#include "picture_bmp_builder.hpp"
#include "png_builder.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::PictureRefusal;

std::uint8_t on_white(int c, int a) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

PngBytes palette_chunk(const std::vector<Rgb>& entries) {
    PngBytes data;
    for (const Rgb& c : entries) data.insert(data.end(), {c.red, c.green, c.blue});
    return png_chunk("PLTE", data);
}

// An 8-bit palette picture of one row holding the indices 0 to 255.
PngBytes every_index(const std::vector<PngBytes>& between) {
    PngBytes row;
    for (int i = 0; i < 256; ++i) row.push_back(static_cast<std::uint8_t>(i));
    return png_file(256, 8, png_palette, {row}, between);
}

// Indices past a short palette are black, on every load, whatever the
// memory the decoder worked in held before.
TEST(EncodedPicture, IndicesPastAShortPaletteAreBlack) {
    const std::vector<Rgb> white_palette(256, Rgb{255, 255, 255});
    ASSERT_EQ(load_from_memory(every_index({palette_chunk(white_palette)})).refusal, PictureRefusal::none);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(load_from_memory(every_index({palette_chunk({{10, 20, 30}, {40, 50, 60}})})).refusal,
                  PictureRefusal::none);
        std::vector<Rgb> expected(256, Rgb{0, 0, 0});
        expected[0] = {10, 20, 30};
        expected[1] = {40, 50, 60};
        EXPECT_EQ(top_row(), expected);
    }
}

// A tRNS chunk gives the first entries alpha; entries without one, those
// made up included, are opaque.
TEST(EncodedPicture, PaletteTransparencyIsLaidOnWhite) {
    const PngBytes file = png_file(4, 8, png_palette, {{0, 1, 2, 9}},
                                   {palette_chunk({{200, 0, 0}, {0, 200, 0}, {0, 0, 200}}), png_chunk("tRNS", {0, 128})});
    ASSERT_EQ(load_from_memory(file).refusal, PictureRefusal::none);
    EXPECT_EQ(top_row(), (std::vector<Rgb>{{255, 255, 255},
                                           {on_white(0, 128), on_white(200, 128), on_white(0, 128)},
                                           {0, 0, 200},
                                           {0, 0, 0}}));
}

// A PNG's alpha always goes on white, even where every pixel is clear.
TEST(EncodedPicture, AlphaIsLaidOnWhite) {
    struct Case {
        const char* name;
        PngBytes file;
        std::vector<Rgb> expected;
    };
    const Case cases[] = {
        {"rgba", png_file(3, 8, png_rgba, {{10, 20, 30, 255, 10, 20, 30, 0, 10, 20, 30, 128}}),
         {{10, 20, 30}, {255, 255, 255}, {on_white(10, 128), on_white(20, 128), on_white(30, 128)}}},
        {"grey_alpha", png_file(2, 8, png_grey_alpha, {{100, 64, 7, 255}}),
         {{on_white(100, 64), on_white(100, 64), on_white(100, 64)}, {7, 7, 7}}},
        {"rgba_all_clear", png_file(1, 8, png_rgba, {{1, 2, 3, 0}}), {{255, 255, 255}}},
        // 16-bit samples keep their high byte.
        {"rgba_16", png_file(1, 16, png_rgba, {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0xFF, 0x01}}),
         {{0x12, 0x34, 0x56}}},
        {"grey_2_bits", png_file(4, 2, png_grey, {{0x1B}}), {{0, 0, 0}, {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {255, 255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load_from_memory(c.file).refusal, PictureRefusal::none);
        EXPECT_EQ(top_row(), c.expected);
    }
}

// PNG header of a picture whose rows are not there.
PngBytes png_header_only(std::uint32_t width, std::uint32_t height) {
    PngBytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const PngBytes header = png_header(width, height, 8, png_rgb);
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

// An empty IDAT chunk carries nothing, and the picture is read around it.
TEST(EncodedPicture, AnEmptyDataChunkIsPassedOver) {
    const PngBytes file = png_file(2, 8, png_grey, {{5, 6}}, {png_chunk("IDAT", {})});
    ASSERT_EQ(load_from_memory(file).refusal, PictureRefusal::none);
    EXPECT_EQ(top_row(), (std::vector<Rgb>{{5, 5, 5}, {6, 6, 6}}));
    // The same where the file ends inside the empty chunk's CRC.
    PngBytes cut_in_crc = png_header_only(2, 1);
    const PngBytes empty = png_chunk("IDAT", {});
    cut_in_crc.insert(cut_in_crc.end(), empty.begin(), empty.begin() + 10);
    EXPECT_EQ(load_from_memory(cut_in_crc).refusal, PictureRefusal::undecodable);
}

// Rows top row first, in the planes' order.
TEST(EncodedPicture, RowsComeTopRowFirst) {
    ASSERT_EQ(load_from_memory(png_file(2, 8, png_rgb, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})).refusal,
              PictureRefusal::none);
    ASSERT_EQ(planes().width, 2);
    ASSERT_EQ(planes().height, 2);
    EXPECT_EQ(plane_pixel(1, 0), (Rgb{4, 5, 6}));
    EXPECT_EQ(plane_pixel(0, 1), (Rgb{7, 8, 9}));
}

// SOI, then a baseline frame header of the given size with three
// components and the header of its scan, and nothing after them: enough
// for a decoder to read the header, not a pixel.
Bytes jpeg_header(std::uint16_t width, std::uint16_t height) {
    Bytes out = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08};
    out.insert(out.end(), {static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                           static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3});
    for (std::uint8_t id = 1; id <= 3; ++id) out.insert(out.end(), {id, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    return out;
}

// SOI, one DHT segment holding a table whose code counts are given, then
// the headers of a picture too large to be read at all.
Bytes jpeg_with_huffman_counts(const std::vector<std::uint8_t>& counts, std::uint8_t stray_bytes) {
    Bytes out = {0xFF, 0xD8};
    std::size_t symbols = 0;
    for (std::uint8_t c : counts) symbols += c;
    const std::size_t length = 2 + 1 + 16 + symbols;
    out.insert(out.end(), {0xFF, 0xC4, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0x10});
    out.insert(out.end(), counts.begin(), counts.end());
    for (std::size_t i = 0; i < symbols; ++i) out.push_back(static_cast<std::uint8_t>(i));
    // Bytes between segments, which a decoder passes over with a warning.
    out.insert(out.end(), stray_bytes, 0x00);
    const Bytes frame = jpeg_header(65500, 8000);
    out.insert(out.end(), frame.begin() + 2, frame.end());
    return out;
}

// A Huffman table holds at most 256 symbols: code counts that name more
// make the file damaged, however large the picture. A table within that is
// read on to the picture's size.
TEST(EncodedPicture, HuffmanTablesOfMoreThan256SymbolsAreRefused) {
    std::vector<std::uint8_t> too_many(16, 0);
    too_many[15] = 200;
    too_many[14] = 57;
    std::vector<std::uint8_t> full(16, 0);
    full[7] = 200;
    full[8] = 56;
    for (std::uint8_t stray : {std::uint8_t{0}, std::uint8_t{3}}) {
        SCOPED_TRACE(int{stray});
        EXPECT_EQ(load_from_memory(jpeg_with_huffman_counts(too_many, stray)).refusal, PictureRefusal::undecodable);
        EXPECT_EQ(load_from_memory(jpeg_with_huffman_counts(full, stray)).refusal, PictureRefusal::too_large);
    }
}

TEST(EncodedPicture, RefusesWhatCannotBeAPictureAndKeepsThePlanes) {
    struct Case {
        const char* name;
        Bytes file;
        PictureRefusal reason;
    };
    PngBytes cut_png = png_file(2, 8, png_rgb, {{1, 2, 3, 4, 5, 6}});
    cut_png.resize(cut_png.size() - 20);
    PngBytes bad_palette = every_index({png_chunk("PLTE", {1, 2, 3, 4})});
    const Case cases[] = {
        {"png_past_every_reduction", png_header_only(65535, 4097), PictureRefusal::too_large},
        {"png_side_past_a_reduced_row", png_header_only(65536, 33), PictureRefusal::too_large},
        {"png_4k_without_rows", png_header_only(3840, 2160), PictureRefusal::undecodable},
        {"png_largest_header", png_header_only(0x7FFFFFFF, 0x7FFFFFFF), PictureRefusal::undecodable},
        {"png_width_past_the_format", png_header_only(0x80000000, 1), PictureRefusal::undecodable},
        {"jpeg_past_every_reduction", jpeg_header(65500, 8000), PictureRefusal::too_large},
        {"jpeg_wider_than_libjpeg_reads", jpeg_header(65501, 16), PictureRefusal::undecodable},
        {"jpeg_4k_without_tables_or_data", jpeg_header(3840, 2160), PictureRefusal::undecodable},
        {"jpeg_width_0", jpeg_header(0, 10), PictureRefusal::undecodable},
        {"jpeg_without_tables_or_data", jpeg_header(16, 16), PictureRefusal::undecodable},
        {"png_without_rows", png_header_only(16, 16), PictureRefusal::undecodable},
        {"png_cut_short", cut_png, PictureRefusal::undecodable},
        {"png_palette_not_whole_entries", bad_palette, PictureRefusal::undecodable},
        {"png_signature_alone", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, PictureRefusal::undecodable},
        {"jpeg_signature_alone", {0xFF, 0xD8, 0xFF}, PictureRefusal::undecodable},
        {"jpeg_then_noise", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x13, 0x57, 0x9B}, PictureRefusal::undecodable},
        // Not a signature: read as a BMP, which it is not.
        {"png_signature_cut", {0x89, 'P', 'N', 'G'}, PictureRefusal::short_header},
        {"jpeg_two_bytes", {0xFF, 0xD8}, PictureRefusal::short_header},
    };
    set_planes(5, 2, [](int x, int y) { return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 3}; });
    const std::vector<Rgb> row = top_row();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_from_memory(c.file).refusal, c.reason);
        EXPECT_EQ(planes().width, 5);
        EXPECT_EQ(planes().height, 2);
        EXPECT_EQ(top_row(), row);
    }
}

// A file is read in blocks and never held whole, so its length sets no
// limit: a PNG made longer than 64 MB by a private chunk loads, from a
// source of known length and from a stream that does not say its length.
TEST(EncodedPicture, FilesOfAnyLengthAreRead) {
    const std::size_t length = std::size_t{64} << 20;
    Bytes file = png_file(2, 8, png_rgb, {{1, 2, 3, 4, 5, 6}});
    const std::size_t end_chunk_bytes = 12;
    const std::size_t image_bytes = file.size() - end_chunk_bytes;
    const PngBytes padding = png_chunk("prIv", PngBytes(length - file.size(), 0));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(image_bytes), padding.begin(), padding.end());
    ASSERT_GT(file.size(), length);
    EXPECT_EQ(load_from_memory(file).refusal, PictureRefusal::none);

    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
    std::rewind(stream);
    cgreel::platform::open_stream_source(memory_source(), system_files(), stream, cgreel::platform::unknown_length);
    EXPECT_EQ(read_memory_source(), PictureRefusal::none);
    cgreel::platform::close_source(memory_source());
    EXPECT_EQ(top_row(), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}));
}

Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A progressive JPEG whose first scans name Huffman tables that only its
// later segments define. libjpeg keeps a file's tables for the next one, so
// a decoder kept from file to file would take the tables the file before
// left: the verdict and the pixels would hang on what was read before it.
TEST(EncodedPicture, AJpegDecodesAsIfNoPictureCameBefore) {
    Bytes file = file_bytes(std::string(CGREEL_TEST_DATA) +
                            "/../fuzz/corpus/picture_fuzz/regression-jpeg-tables-left-by-the-file-before");
    ASSERT_FALSE(file.empty());
    // The fuzz input's last byte picks its options.
    file.pop_back();
    for (const char* before : {"pillow_baseline_420.jpg", "im_progressive_444.jpg", "im_progressive_444.jpg"}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(load_from_memory(file_bytes(std::string(CGREEL_TEST_DATA) + "/pictures/" + before)).refusal,
                  PictureRefusal::none);
        EXPECT_EQ(load_from_memory(file).refusal, PictureRefusal::undecodable);
        // The same file again, after its own tables.
        EXPECT_EQ(load_from_memory(file).refusal, PictureRefusal::undecodable);
    }
}

// What the first bytes say, not the name.
TEST(EncodedPicture, ANameDoesNotMakeTheKind) {
    const std::string path = testing::TempDir() + "cgreel_png_named.bmp";
    const PngBytes file = png_file(1, 8, png_grey, {{77}});
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    ASSERT_EQ(load_file(path).refusal, PictureRefusal::none);
    EXPECT_EQ(plane_pixel(0, 0), (Rgb{77, 77, 77}));
    std::remove(path.c_str());
}

// Every single-byte change and every truncation of small PNGs comes back
// cleanly; the sanitizer build makes any stray access fatal.
TEST(EncodedPicture, SurvivesEveryMutationOfSmallFiles) {
    const std::vector<PngBytes> files = {
        png_file(3, 8, png_rgba, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 0, 0, 0, 9, 9, 9, 9, 1, 1, 1, 1}}),
        png_file(5, 4, png_palette, {{0x12, 0x30, 0}, {0x45, 0x60, 0}},
                 {palette_chunk({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), png_chunk("tRNS", {0, 99})}),
        png_file(2, 16, png_grey, {{0xAB, 0xCD, 0x01, 0x02}}),
    };
    for (const PngBytes& original : files) {
        for (std::size_t i = 0; i < original.size(); ++i) {
            for (std::uint8_t v : {static_cast<std::uint8_t>(~original[i]), std::uint8_t{0}, std::uint8_t{255},
                                   static_cast<std::uint8_t>(original[i] ^ 0x10)}) {
                PngBytes mutated = original;
                mutated[i] = v;
                const std::int32_t width = planes().width;
                if (load_from_memory(mutated).refusal == PictureRefusal::none) {
                    ASSERT_GE(planes().width, 1);
                    ASSERT_LE(static_cast<std::int64_t>(planes().width) * planes().height, 2'097'152);
                } else {
                    ASSERT_EQ(planes().width, width);
                }
            }
            load_from_memory(PngBytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(i)));
        }
    }
}

// The same for small JPEGs of each kind a producer wrote: 4:2:2 baseline
// and progressive 4:2:0.
TEST(EncodedPicture, SurvivesEveryMutationOfSmallJpegs) {
    for (const char* name : {"im_baseline_422.jpg", "pillow_progressive_420.jpg"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(CGREEL_TEST_DATA) + "/pictures/" + name, std::ios::binary);
        const Bytes original(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(original.empty());
        ASSERT_EQ(load_from_memory(original).refusal, PictureRefusal::none);
        for (std::size_t i = 0; i < original.size(); ++i) {
            for (std::uint8_t v : {static_cast<std::uint8_t>(~original[i]), std::uint8_t{0}, std::uint8_t{255}}) {
                Bytes mutated = original;
                mutated[i] = v;
                if (load_from_memory(mutated).refusal == PictureRefusal::none) {
                    ASSERT_GE(planes().width, 1);
                }
            }
            load_from_memory(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(i)));
        }
    }
}

}  // namespace
