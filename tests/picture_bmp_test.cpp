/*
 * Builds BMP files in memory from chosen header fields, a palette and stored rows, loads them
 * through the picture reader and compares the resulting planes with colours worked out separately.
 * The same pattern functions fill the stored rows and give the expected pixels, so a misplaced
 * row, column or channel shows as a wrong colour. The loads share one set of planes, one memory
 * source and a colour table that keeps its entries from one load to the next, so tests that depend
 * on earlier contents first load or set them. Refused files are checked against the planes as they
 * stood before, while truncated files usually still load, with fixed values in place of the
 * missing bytes. The last test changes small valid files byte by byte and also compares
 * conversions made with two separate working sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/picture_reader.hpp"
#include "picture/preview_writer.hpp"
#include "picture_bmp_builder.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::PictureRefusal;

// Green is 255 - i, so up to 256 entries are pairwise different and a pixel's colour identifies
// its index. The salt shifts red and blue, which lets two palettes loaded one after the other be
// told apart at the same index: entry 2 has red 54 with salt 40 and red 104 with salt 90.
std::vector<Rgb> distinct_palette(int entries, int salt) {
    std::vector<Rgb> palette;
    for (int i = 0; i < entries; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i * 7 + salt), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 13 + 2 * salt)});
    }
    return palette;
}

// The multipliers of x are odd, so any 16 neighbouring pixels of a 4-bit row, or 256 of an 8-bit
// row, have different indices, and the row term shifts the sequence from one row to the next. For
// 4 bits, x 5 in row 1 gives (15 + 5) % 16 = 4. The row counts in stored order, not from the top.
std::uint32_t index_at(int bits, int x, int row) {
    return bits == 4 ? static_cast<std::uint32_t>(x * 3 + row * 5) % 16
                     : static_cast<std::uint32_t>(x * 31 + row * 17) % 256;
}

// Packs three bytes, each reduced modulo 256 before the shift so that none spills into its
// neighbour. For x 1 in row 1 they are 49, 203 and 71, which makes 0x31CB47. Both arguments must
// be non-negative, or the remainder could be negative.
std::uint32_t colour_at(int x, int row) {
    return static_cast<std::uint32_t>((x * 40 + row * 9) % 256) << 16 |
           static_cast<std::uint32_t>((x * 3 + 200) % 256) << 8 | static_cast<std::uint32_t>((row * 70 + x) % 256);
}

// A snapshot of everything a refused load must leave alone.
struct PlanesSnapshot {
    std::int32_t width, height;
    std::vector<std::uint8_t> red, green, blue;
};

// Copies the full extent of each plane by sizeof, beyond the width and height in use, so a stray
// write outside the current picture is noticed too. This works because the planes are arrays of
// bytes; with pointers, sizeof would give the size of the pointer.
PlanesSnapshot snapshot() {
    const auto& p = planes();
    return {p.width, p.height, {p.red, p.red + sizeof p.red}, {p.green, p.green + sizeof p.green},
            {p.blue, p.blue + sizeof p.blue}};
}

bool same_as(const PlanesSnapshot& s) {
    const auto& p = planes();
    return p.width == s.width && p.height == s.height && std::memcmp(p.red, s.red.data(), s.red.size()) == 0 &&
           std::memcmp(p.green, s.green.data(), s.green.size()) == 0 &&
           std::memcmp(p.blue, s.blue.data(), s.blue.size()) == 0;
}

// ---------------------------------------------------------------- layouts

struct LayoutCase {
    const char* name;
    std::uint16_t bits;
    std::int32_t width;
    std::int32_t height;  // negative: top row stored first
    std::uint32_t info_size;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BmpLayout : public testing::TestWithParam<LayoutCase> {};

// Each file is written with the pattern in stored order and read back by position on screen. The
// size is asserted before the pixel loop, since the loop runs over the rows and columns of the
// case and not over those of the planes.
TEST_P(BmpLayout, EveryPixelLandsInItsPlace) {
    const LayoutCase& c = GetParam();
    const int rows = c.height < 0 ? -c.height : c.height;
    BmpFields f{.width = c.width, .height = c.height, .bits = c.bits, .info_size = c.info_size};
    // A 24-bit file gets no palette; the others get a full one, so every index the pattern yields
    // has an entry in the file itself and none falls back on a colour left by an earlier load.
    if (c.bits != 24) f.palette = distinct_palette(c.bits == 4 ? 16 : 256, 5);
    f.pixel_data = stored_rows(c.width, rows, c.bits, [&](int x, int r) {
        return c.bits == 24 ? colour_at(x, r) : index_at(c.bits, x, r);
    });
    LoadOutcome out = load_from_memory(bmp_bytes(f));
    ASSERT_EQ(out.result, 0);
    ASSERT_EQ(planes().width, c.width);
    ASSERT_EQ(planes().height, rows);
    for (int r = 0; r < rows; ++r) {
        // With a positive height the bottom row is stored first, so in a picture of 3 rows stored
        // row 0 belongs at y 2. With a negative height stored order and screen order agree.
        int y = c.height < 0 ? r : rows - 1 - r;
        for (int x = 0; x < c.width; ++x) {
            Rgb expected = c.bits == 24 ? rgb_of(colour_at(x, r)) : f.palette[index_at(c.bits, x, r)];
            ASSERT_EQ(plane_pixel(x, y), expected) << "x " << x << " stored row " << r;
        }
    }
}

// The case names become parts of test names, for which gtest accepts only letters, digits and
// underscores, and they must differ from one another.
INSTANTIATE_TEST_SUITE_P(
    Picture, BmpLayout,
    testing::Values(
        // 9 data bytes and 3 pad bytes per row.
        LayoutCase{"bgr_3x2", 24, 3, 2, 40},
        // 3 data bytes and 1 pad byte; the third byte's low half is unused.
        LayoutCase{"nibbles_5x3", 4, 5, 3, 40},
        // 5 data bytes and 3 pad bytes.
        LayoutCase{"bytes_5x3", 8, 5, 3, 40},
        LayoutCase{"nibbles_even_8x2", 4, 8, 2, 40}, LayoutCase{"bgr_top_down_4x3", 24, 4, -3, 40},
        LayoutCase{"bytes_top_down_6x2", 8, 6, -2, 40}, LayoutCase{"nibbles_top_down_7x2", 4, 7, -2, 40},
        LayoutCase{"bgr_header_124", 24, 5, 3, 124}, LayoutCase{"bytes_header_108", 8, 3, 4, 108},
        LayoutCase{"nibbles_header_124", 4, 3, 2, 124}, LayoutCase{"one_pixel", 24, 1, 1, 40},
        LayoutCase{"one_row_wide", 8, 2000, 1, 40},
        // Blue, green and red are split sixteen pixels at a time, then in
        // blocks of 128, then one by one: widths on and around each step.
        LayoutCase{"bgr_16", 24, 16, 2, 40}, LayoutCase{"bgr_17", 24, 17, 2, 40}, LayoutCase{"bgr_31", 24, 31, 3, 40},
        LayoutCase{"bgr_127", 24, 127, 2, 40}, LayoutCase{"bgr_129", 24, 129, 2, 40}, LayoutCase{"bgr_143", 24, 143, 2, 40},
        // Rows wider than the reader's pieces of 4096 pixels.
        LayoutCase{"bgr_wider_than_a_piece", 24, 4099, 2, 40},
        LayoutCase{"bytes_two_pieces_and_a_bit", 8, 8193, 2, 40},
        LayoutCase{"nibbles_odd_wide", 4, 4101, -3, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// 2048 x 1024 is 2,097,152 pixels, the same bound the mutation test puts on any loaded picture. A
// row takes 6144 bytes, a multiple of four, so there is no padding and the pixel data can be
// filled as one flat run of bytes.
TEST(PictureReader, LoadsTheLargestPicture) {
    BmpFields f{.width = 2048, .height = 1024, .bits = 24};
    f.pixel_data.assign(2048u * 1024u * 3u, 0);
    for (std::size_t i = 0; i < f.pixel_data.size(); ++i) f.pixel_data[i] = static_cast<std::uint8_t>(i % 251);
    LoadOutcome out = load_from_memory(bmp_bytes(f));
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(planes().width, 2048);
    EXPECT_EQ(planes().height, 1024);
    // The last stored byte is the red of the top right pixel.
    EXPECT_EQ(plane_pixel(2047, 0).red, (f.pixel_data.size() - 1) % 251);
    // The first stored byte is the blue of the bottom left pixel and has the value 0 % 251 = 0.
    // The last one, at position 6,291,455, has the value 140, so the two ends cannot be confused.
    EXPECT_EQ(plane_pixel(0, 1023).blue, 0);
}

// A file is read in blocks, so wide rows straddle block ends and are
// gathered piece by piece; the planes must be those of the same bytes read
// from memory, a cut-short end included.
TEST(PictureReader, AFileReadInBlocksGivesThePlanesOfItsBytes) {
    struct Case {
        std::uint16_t bits;
        std::int32_t width;
        std::int32_t height;
        std::size_t cut;  // bytes dropped from the end
    };
    // Dropping 1001 bytes from the 5000-wide picture removes the last 333 pixels of the last
    // stored row and leaves the one before them, at x 4666, with its blue byte alone. The 4-bit
    // rows hold 4501 data bytes and 3 pad bytes, so dropping 3 there removes just the final
    // padding and every pixel stays in the file.
    const Case cases[] = {{24, 4099, 7, 0}, {24, 5000, 9, 1001}, {8, 8193, 11, 0}, {4, 9001, 17, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " wide");
        BmpFields f{.width = c.width, .height = c.height, .bits = c.bits};
        if (c.bits != 24) f.palette = distinct_palette(c.bits == 4 ? 16 : 256, 3);
        f.pixel_data = stored_rows(c.width, c.height, c.bits, [&](int x, int r) {
            return c.bits == 24 ? colour_at(x, r) : index_at(c.bits, x, r);
        });
        Bytes file = bmp_bytes(f);
        file.resize(file.size() - c.cut);
        ASSERT_EQ(load_from_memory(file).result, 0);
        PlanesSnapshot from_memory = snapshot();
        std::string path = testing::TempDir() + "cgreel_blocks.bmp";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before load_file opens the same path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
        // Wipes the red plane over the picture's area, so that a file load which wrote nothing
        // could not pass on the planes left by the memory load.
        std::memset(planes().red, 0, static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        ASSERT_EQ(load_file(path).result, 0);
        EXPECT_TRUE(same_as(from_memory));
        std::filesystem::remove(path);
    }
}

// ---------------------------------------------------------------- fixtures

std::string fixture(const char* name) { return std::string(CGREEL_TEST_DATA) + "/bmp/" + name; }

Rgb fixture_colour(int x, int y) {
    // Yields one of twelve colours. Row 3 steps by 5 and so never repeats a colour in neighbouring
    // pixels, while the other rows hold runs of three that shift by two colours from row to row; a
    // compressed file of this pattern thus has stretches with runs and a row without. At x 1, y 3
    // the index is 5 and the colour is 115, 150, 79.
    int i = y == 3 ? 5 * x % 12 : (x / 3 + 2 * y) % 12;
    return {static_cast<std::uint8_t>(15 + 20 * i), static_cast<std::uint8_t>(250 - 20 * i),
            static_cast<std::uint8_t>(67 * i % 256)};
}

class BmpFixture : public testing::TestWithParam<const char*> {};

// The fixture files all hold the same 13 x 7 pattern in different encodings, so a new one can join
// the list only if it shows exactly the colours of fixture_colour.
TEST_P(BmpFixture, LoadsThePattern) {
    std::string path = fixture(GetParam());
    ASSERT_EQ(load_file(path).result, 0);
    ASSERT_EQ(planes().width, 13);
    ASSERT_EQ(planes().height, 7);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 13; ++x) ASSERT_EQ(plane_pixel(x, y), fixture_colour(x, y)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, BmpFixture,
                         testing::Values("pillow_24.bmp", "pillow_8.bmp", "im_24_v5.bmp", "im_4_v5.bmp",
                                         "im_rle8_v5.bmp", "own_rle4.bmp", "own_24_top_down.bmp"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Drops the extension because a dot is not allowed in a test name;
                             // the part before the first dot therefore has to be unique among the
                             // fixtures.
                             return name.substr(0, name.find('.'));
                         });

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    Bytes file;
    PictureRefusal reason;
};

// Takes the bytes by value, so the caller's file stays whole and can be cut again at another
// length. A size above the current one would append zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Supplies 64 filler bytes when a case names no pixel data, so a file meant to fail on a header
// field is not also short of its header.
Bytes plain(BmpFields f) {
    if (f.pixel_data.empty()) f.pixel_data.assign(64, 0x11);
    return bmp_bytes(f);
}

// In the order the reader tests them; each file also breaks a later rule,
// so the first broken rule is the one reported.
std::vector<RefusalCase> refusal_cases() {
    // 53 bytes is one less than the 14-byte file header and a 40-byte info header together. Info
    // header lengths 13, 16 and 39 are refused as too short, whereas 12 gets past that check and
    // fails later, on its depth. 65536 x 65536 is 2^32, which is 0 in 32 bits, so the size check
    // needs wider arithmetic. INT_MIN cannot be negated in 32 bits, yet as a height it must count
    // as too large, not as a bad dimension.
    return {
        {"header_53_bytes", cut(plain({.width = 2, .height = 2}), 53), PictureRefusal::short_header},
        {"header_empty", {}, PictureRefusal::short_header},
        {"signature_BA", plain({.width = 1 << 20, .height = 1 << 20, .bits = 16, .signature = {'B', 'A'}}),
         PictureRefusal::not_bmp},
        {"signature_MB", plain({.signature = {'M', 'B'}}), PictureRefusal::not_bmp},
        {"info_header_39", plain({.width = 1 << 20, .bits = 1, .info_size = 39}), PictureRefusal::short_info_header},
        {"info_header_13", plain({.info_size = 13}), PictureRefusal::short_info_header},
        {"info_header_16", plain({.info_size = 16}), PictureRefusal::short_info_header},
        {"width_0", plain({.width = 0, .height = 1 << 24, .bits = 1}), PictureRefusal::bad_dimensions},
        {"width_negative", plain({.width = -5, .height = 3}), PictureRefusal::bad_dimensions},
        {"width_most_negative", plain({.width = INT_MIN, .height = 3}), PictureRefusal::bad_dimensions},
        {"height_0", plain({.width = 1 << 24, .height = 0, .bits = 1}), PictureRefusal::bad_dimensions},
        {"height_most_negative", plain({.width = 1, .height = INT_MIN, .bits = 1}), PictureRefusal::too_large},
        {"product_wraps_to_0", plain({.width = 65536, .height = 65536}), PictureRefusal::too_large},
        {"product_wraps_negative", plain({.width = 65536, .height = -65536}), PictureRefusal::too_large},
        {"both_largest", plain({.width = INT_MAX, .height = INT_MAX}), PictureRefusal::too_large},
        {"past_every_reduction", plain({.width = 16385, .height = 16385}), PictureRefusal::too_large},
        {"side_past_a_reduced_row_top_down", plain({.width = 33, .height = -65536}), PictureRefusal::too_large},
        {"too_large_and_16_bits", plain({.width = 65536, .height = 33, .bits = 16}), PictureRefusal::too_large},
        {"3_bits_and_bit_fields", plain({.width = 4, .height = 2, .bits = 3, .compression = 3}),
         PictureRefusal::unsupported_depth},
        {"64_bits", plain({.width = 4, .height = 2, .bits = 64}), PictureRefusal::unsupported_depth},
        {"0_bits", plain({.bits = 0}), PictureRefusal::unsupported_depth},
        {"os2_2_bits", plain({.bits = 2, .info_size = 12}), PictureRefusal::unsupported_depth},
        {"os2_16_bits", plain({.bits = 16, .info_size = 12}), PictureRefusal::unsupported_depth},
        {"os2_32_bits", plain({.bits = 32, .info_size = 12}), PictureRefusal::unsupported_depth},
        {"rle8_on_24_bits", plain({.bits = 24, .compression = 1}), PictureRefusal::unsupported_compression},
        {"rle4_on_8_bits", plain({.bits = 8, .compression = 2}), PictureRefusal::unsupported_compression},
        {"rle8_on_4_bits", plain({.bits = 4, .compression = 1}), PictureRefusal::unsupported_compression},
        {"rle8_top_down", plain({.height = -1, .bits = 8, .compression = 1}), PictureRefusal::unsupported_compression},
        {"rle4_top_down", plain({.height = -4, .bits = 4, .compression = 2}), PictureRefusal::unsupported_compression},
        {"bit_fields_on_24_bits", plain({.compression = 3}), PictureRefusal::unsupported_compression},
        {"bit_fields_on_1_bit", plain({.bits = 1, .compression = 3}), PictureRefusal::unsupported_compression},
        {"bit_fields_on_8_bits", plain({.bits = 8, .compression = 6}), PictureRefusal::unsupported_compression},
        {"rle8_on_16_bits", plain({.bits = 16, .compression = 1}), PictureRefusal::unsupported_compression},
        {"jpeg", plain({.compression = 4}), PictureRefusal::unsupported_compression},
        {"png", plain({.bits = 32, .compression = 5}), PictureRefusal::unsupported_compression},
        {"os2_huffman", plain({.bits = 1, .compression = 3, .info_size = 64}), PictureRefusal::unsupported_compression},
        {"os2_rle24", plain({.bits = 24, .compression = 4, .info_size = 64}), PictureRefusal::unsupported_compression},
        {"os2_bit_fields_header", plain({.bits = 32, .compression = 3, .info_size = 64}),
         PictureRefusal::unsupported_compression},
        {"compression_high_bit", plain({.compression = 0x80000000u}), PictureRefusal::unsupported_compression},
    };
}

// The snapshot is taken once, before the loop, so the planes must survive the whole series of
// refusals and not just the latest one. The checks do not stop at a failure; once one file has
// disturbed the planes, the cases after it report a difference as well.
TEST(PictureReader, RefusesBrokenHeadersInTestOrderAndKeepsThePlanes) {
    set_planes(9, 4, [](int x, int y) { return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7}; });
    PlanesSnapshot before = snapshot();
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        cgreel::platform::open_memory_source(memory_source(), c.file.data(), c.file.size());
        EXPECT_EQ(read_memory_source(), c.reason);
        EXPECT_TRUE(same_as(before));
    }
}

TEST(PictureReader, FileThatCannotBeOpened) {
    std::string missing = testing::TempDir() + "no_such_dir/none.bmp";
    set_planes(3, 3, [](int, int) { return Rgb{1, 2, 3}; });
    PlanesSnapshot before = snapshot();
    // The second path is an existing directory. On Linux a directory can be opened for reading
    // with fopen and fails only at the first read, so this case checks that it is still reported
    // as cannot_open and not as a read error or a short header.
    for (const std::string& path : {missing, testing::TempDir()}) {
        EXPECT_EQ(load_file(path).refusal, PictureRefusal::cannot_open);
        EXPECT_TRUE(same_as(before));
    }
}

#if defined(__GLIBC__)
TEST(PictureReader, AReadErrorIsNotAPicture) {
    const Bytes whole = bmp_bytes({.width = 300, .height = 200, .bits = 24,
                                   .pixel_data = stored_rows(300, 200, 24, colour_at)});
    // The error strikes before any byte, inside the headers, right after them, within the pixel
    // rows, and on the very last byte of the 180,054. In each case the answer must be read_failed,
    // although the same 4000 bytes with an ordinary end load as a picture with missing pixels. An
    // error must therefore be told apart from the end of the file.
    for (std::size_t good : {std::size_t{0}, std::size_t{20}, std::size_t{54}, std::size_t{4000}, whole.size() - 1}) {
        SCOPED_TRACE(good);
        set_planes(3, 2, [](int, int) { return Rgb{1, 2, 3}; });
        // This object is local to one pass of the loop, so the source opened on it is closed
        // before the pass ends.
        FailingFile state{&whole, good, 0};
        ASSERT_TRUE(open_failing_source(state));
        EXPECT_EQ(read_memory_source(), PictureRefusal::read_failed);
        cgreel::platform::close_source(memory_source());
        EXPECT_EQ(planes().width, 3);
        EXPECT_EQ(planes().height, 2);
        // The same bytes followed by a plain end read as before.
        EXPECT_EQ(load_from_memory(cut(whole, good)).refusal, good < 54 ? PictureRefusal::short_header : PictureRefusal::none);
    }
}
#else
TEST(PictureReader, AReadErrorIsNotAPicture) {
    GTEST_SKIP() << "the stream that fails part way is a glibc cookie stream (fopencookie)";
}
#endif

// ---------------------------------------------------------------- palette

// Primes all 256 colour-table entries with one colour, then loads a
// 256 x 1 picture of the indices 0 to 255 whose file holds entries of
// another colour: the entries the offset counts take the new colour.
int entries_taken(std::int64_t data_offset, std::uint32_t info_size, int entries_in_file) {
    // The colour table outlives a load, which is what makes the count possible: entries the second
    // file does not replace still show this colour. The checks in this helper are EXPECT and not
    // ASSERT because ASSERT needs a function that returns void.
    BmpFields primer{.width = 1, .bits = 8, .palette = std::vector<Rgb>(256, Rgb{1, 1, 1}), .pixel_data = {0, 0, 0, 0}};
    EXPECT_EQ(load_from_memory(bmp_bytes(primer)).result, 0);
    BmpFields f{.width = 256, .bits = 8, .info_size = info_size, .data_offset = data_offset};
    f.palette = std::vector<Rgb>(static_cast<std::size_t>(entries_in_file), Rgb{200, 100, 50});
    for (int i = 0; i < 256; ++i) f.pixel_data.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(load_from_memory(bmp_bytes(f)).result, 0);
    // Pixel i holds index i, so reading the row from the left reads the table in order. The count
    // stops at the first old colour, and the loop after it requires every later entry to be old
    // too, so a replaced entry behind a gap is also reported.
    int taken = 0;
    while (taken < 256 && plane_pixel(taken, 0) == Rgb{200, 100, 50}) ++taken;
    for (int i = taken; i < 256; ++i) EXPECT_EQ(plane_pixel(i, 0), (Rgb{1, 1, 1})) << i;
    return taken;
}

struct PaletteCase {
    std::int64_t data_offset;
    std::uint32_t info_size;
    int entries_in_file;
    int taken;
};

TEST(PictureReader, PaletteEntriesFollowThePixelDataOffset) {
    // The number taken is (data_offset - 14 - info_size) / 4, rounded down. Offset 61 with a
    // 40-byte header leaves 7 bytes, which is one whole entry; offset 57 leaves 3 bytes and so
    // none. With a 124-byte header, offset 178 leaves 40 bytes, or 10 entries.
    const PaletteCase cases[] = {
        {1078, 40, 256, 256}, {118, 40, 16, 16}, {54, 40, 0, 0}, {57, 40, 0, 0},
        {58, 40, 1, 1},       {61, 40, 1, 1},    {62, 40, 2, 2}, {14 + 124 + 40, 124, 10, 10},
        {14 + 108, 108, 0, 0},
    };
    for (const PaletteCase& c : cases) {
        EXPECT_EQ(entries_taken(c.data_offset, c.info_size, c.entries_in_file), c.taken) << c.data_offset;
    }
}

TEST(PictureReader, PaletteEntriesBeyond256AreReadAndDropped) {
    // The offset announces 300 entries and puts the pixels at byte 1254. The 44 surplus entries
    // share one colour: had they wrapped round, they would have overwritten entries 0 to 43, which
    // pixels 0 and 7 would show. Had the reader stopped after 256 entries without skipping the
    // rest, the pixel indices would come from palette bytes.
    BmpFields f{.width = 4, .bits = 8, .data_offset = 54 + 4 * 300};
    f.palette = distinct_palette(256, 9);
    for (int i = 256; i < 300; ++i) f.palette.push_back({0xEE, 0xEE, 0xEE});
    f.pixel_data = {255, 0, 128, 7};
    ASSERT_EQ(load_from_memory(bmp_bytes(f)).result, 0);
    EXPECT_EQ(top_row(), (std::vector<Rgb>{f.palette[255], f.palette[0], f.palette[128], f.palette[7]}));
}

TEST(PictureReader, HugeOffsetInAShortFileLoadsQuickly) {
    // Offset 0x7FFFFFFF announces over 536 million palette entries in a file that ends 10 bytes
    // after its headers, so work must not grow with the announced number. The last two offsets are
    // negative when taken as signed 32-bit values and must load all the same.
    for (std::uint32_t offset : {0x7FFFFFFFu, 0x40000000u, 0x80000000u, 0xFFFFFFFFu}) {
        BmpFields f{.width = 2048, .height = 1024, .bits = 8, .data_offset = offset};
        Bytes file = bmp_bytes(f);
        file.resize(54 + 10, 0x33);
        ASSERT_EQ(load_from_memory(file).result, 0) << offset;
        EXPECT_EQ(planes().width, 2048);
    }
}

TEST(PictureReader, IndicesBeyondThePaletteKeepEarlierEntries) {
    BmpFields first{.width = 4, .bits = 8, .palette = distinct_palette(256, 40), .pixel_data = {0, 0, 0, 0}};
    ASSERT_EQ(load_from_memory(bmp_bytes(first)).result, 0);
    BmpFields second{.width = 4, .bits = 8, .palette = distinct_palette(2, 90), .pixel_data = {0, 1, 2, 200}};
    ASSERT_EQ(load_from_memory(bmp_bytes(second)).result, 0);
    // Indices 0 and 1 come from the second file, and 2 and 200 from the first. A short palette
    // replaces just the entries it contains; the table is not cleared between loads.
    EXPECT_EQ(top_row(), (std::vector<Rgb>{second.palette[0], second.palette[1], first.palette[2], first.palette[200]}));
}

TEST(PictureReader, BgrPixelsStartAtTheDataOffset) {
    // The headers end at byte 54, so offset 70 leaves a gap of 16 bytes that must be skipped even
    // though 24-bit pixels need no palette. Stored order is blue, green, red, hence 1, 2, 3
    // becomes the colour {3, 2, 1}.
    BmpFields f{.width = 2, .bits = 24, .data_offset = 70};
    f.pixel_data = {1, 2, 3, 4, 5, 6, 0, 0};
    ASSERT_EQ(load_from_memory(bmp_bytes(f)).result, 0);
    EXPECT_EQ(top_row(), (std::vector<Rgb>{{3, 2, 1}, {6, 5, 4}}));
}

// ---------------------------------------------------------------- truncation

TEST(PictureReader, MissingBgrBytesReadAs255) {
    BmpFields f{.width = 3, .height = 2, .bits = 24};
    f.pixel_data = stored_rows(3, 2, 24, colour_at);
    const Bytes whole = bmp_bytes(f);
    // Tries every length from the bare headers to the complete 78 bytes, so the cut falls between
    // and inside pixels as well as in the padding. At 56 bytes the first stored pixel still has
    // its blue and green, and its red reads as 255.
    for (std::size_t size = 54; size <= whole.size(); ++size) {
        ASSERT_EQ(load_from_memory(cut(whole, size)).result, 0);
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 3; ++x) {
                // A stored row is 9 data bytes and 3 pad bytes, so rows start 12 apart: x 2 in
                // stored row 1 begins at 54 + 12 + 6 = 72.
                std::size_t at = 54 + static_cast<std::size_t>(r) * 12 + static_cast<std::size_t>(x) * 3;
                auto byte = [&](std::size_t i) { return i < size ? whole[i] : std::uint8_t{255}; };
                Rgb expected{byte(at + 2), byte(at + 1), byte(at)};
                ASSERT_EQ(plane_pixel(x, 1 - r), expected) << size << " " << x << " " << r;
            }
        }
    }
}

TEST(PictureReader, MissingNibbleBytesGiveIndices0And15) {
    BmpFields f{.width = 4, .height = 1, .bits = 4, .palette = distinct_palette(16, 3), .pixel_data = {0x12, 0x34}};
    // Keeps the headers, 16 palette entries of 4 bytes and one pixel byte. The lost byte acts as
    // 0x0F and not as 0xFF: its first pixel gets index 0 and its second index 15. Missing 8-bit
    // indices, by contrast, read as 255.
    ASSERT_EQ(load_from_memory(cut(bmp_bytes(f), 54 + 64 + 1)).result, 0);
    EXPECT_EQ(top_row(), (std::vector<Rgb>{f.palette[1], f.palette[2], f.palette[0], f.palette[15]}));
}

TEST(PictureReader, MissingPaletteAndIndexBytesReadAs255) {
    BmpFields f{.width = 2, .bits = 8, .palette = distinct_palette(256, 1), .pixel_data = {3, 3}};
    Bytes file = bmp_bytes(f);
    // Cut inside entry 255: its red byte and both pixels are missing.
    ASSERT_EQ(load_from_memory(cut(file, 54 + 4 * 255 + 2)).result, 0);
    // In the full file this entry's red is (255 * 7 + 1) % 256 = 250, so the 255 expected here can
    // only stand for the missing byte. Both missing pixels read as index 255 and so show this same
    // entry.
    Rgb last{255, f.palette[255].green, f.palette[255].blue};
    EXPECT_EQ(top_row(), (std::vector<Rgb>{last, last}));
}

// ---------------------------------------------------------------- RLE

struct RleCase {
    const char* name;
    std::uint16_t bits;
    std::int32_t width;
    std::int32_t height;
    // Holds the compressed bytes alone, and may end anywhere, even in the middle of a code.
    Bytes stream;
    // One string per row, top row first; one hex digit per pixel index.
    std::vector<std::string> expected;
};

// A pair is a count and a value; in RLE4 the value's two halves alternate. After a zero, 0 ends
// the row, 1 ends the bitmap, 2 moves by the next two bytes, and 3 or more introduces that many
// literal pixels, padded to an even number of bytes. The first row is the bottom one: in
// rle8_delta the cursor goes from x 1 up one row to x 3, where index 2 lands. Pixels past a row
// end are dropped, not wrapped, and those never reached get index 0, even where the stream breaks
// off.
std::vector<RleCase> rle_cases() {
    return {
        {"rle8_runs_and_row_ends", 8, 4, 2, {2, 1, 2, 2, 0, 0, 4, 3, 0, 1}, {"3333", "1122"}},
        {"rle8_literal_odd_padded", 8, 4, 1, {0, 3, 5, 6, 7, 0xAA, 1, 9, 0, 1}, {"5679"}},
        {"rle8_literal_even", 8, 4, 1, {0, 4, 1, 2, 3, 4, 0, 1}, {"1234"}},
        {"rle8_delta", 8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"0000", "0002", "1000"}},
        {"rle8_delta_past_row_end", 8, 3, 2, {1, 1, 0, 2, 9, 0, 2, 4, 0, 0, 1, 5, 0, 1}, {"500", "100"}},
        {"rle8_run_past_row_end_dropped", 8, 3, 2, {5, 7, 1, 8, 0, 0, 1, 9, 0, 1}, {"900", "777"}},
        {"rle8_literal_past_row_end", 8, 2, 2, {0, 3, 1, 2, 3, 0, 0, 0, 1, 4, 0, 1}, {"40", "12"}},
        {"rle8_past_last_row", 8, 2, 1, {1, 1, 0, 0, 2, 6, 0, 0, 2, 6, 0, 1}, {"10"}},
        {"rle8_delta_past_last_row", 8, 2, 2, {0, 2, 0, 200, 2, 6, 0, 1}, {"00", "00"}},
        {"rle8_no_end_of_bitmap", 8, 3, 2, {3, 4}, {"000", "444"}},
        {"rle8_ends_inside_pair", 8, 3, 1, {2, 4, 1}, {"440"}},
        {"rle8_ends_inside_literal", 8, 4, 1, {0, 4, 1, 2}, {"1200"}},
        {"rle8_ends_inside_delta", 8, 3, 2, {1, 1, 0, 2, 1}, {"000", "100"}},
        {"rle8_stops_at_end_of_bitmap", 8, 3, 1, {1, 1, 0, 1, 2, 7}, {"100"}},
        {"rle8_empty_stream", 8, 2, 2, {}, {"00", "00"}},
        {"rle4_alternating_run", 4, 5, 1, {5, 0x12, 0, 1}, {"12121"}},
        {"rle4_literal_padded", 4, 6, 1, {0, 5, 0x34, 0x56, 0x7F, 0xEE, 1, 0x90, 0, 1}, {"345679"}},
        {"rle4_literal_four", 4, 4, 1, {0, 4, 0xAB, 0xCD, 0, 1}, {"abcd"}},
        {"rle4_literal_three_no_pad", 4, 4, 1, {0, 3, 0xAB, 0xC0, 1, 0xD0, 0, 1}, {"abcd"}},
        {"rle4_delta_and_row_end", 4, 3, 2, {0, 2, 1, 1, 1, 0xE0, 0, 1}, {"0e0", "000"}},
        {"rle4_run_past_row_end", 4, 2, 2, {7, 0x12, 0, 0, 1, 0x30, 0, 1}, {"30", "12"}},
        {"rle4_ends_inside_literal", 4, 5, 1, {0, 5, 0x12}, {"12000"}},
    };
}

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

class BmpRle : public testing::TestWithParam<RleCase> {};

// Compression is 1 for 8-bit cases and 2 for 4-bit ones, since the reader refuses the other
// pairings. The palette entries differ from one another, so each pixel's colour reveals the index
// that was decoded.
TEST_P(BmpRle, DecodesTheStream) {
    const RleCase& c = GetParam();
    BmpFields f{.width = c.width, .height = c.height, .bits = c.bits,
                .compression = c.bits == 8 ? 1u : 2u, .palette = distinct_palette(c.bits == 8 ? 256 : 16, 11),
                .pixel_data = c.stream};
    ASSERT_EQ(load_from_memory(bmp_bytes(f)).result, 0);
    ASSERT_EQ(planes().height, c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // One hex digit per pixel limits the expected indices to 15, in the 8-bit cases as
            // well. Each case must give a string for every row and a digit for every column.
            int index = std::stoi(std::string(1, c.expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]),
                                  nullptr, 16);
            ASSERT_EQ(plane_pixel(x, y), f.palette[static_cast<std::size_t>(index)]) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, BmpRle, testing::ValuesIn(rle_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- mutations

// A mutation's outcome as a conversion gives it: a refusal, or a frame.
struct Converted {
    PictureRefusal refusal;
    cgreel::LevelFrame frame;
};

// Frames are compared only when both conversions succeeded. The two results are reused from file
// to file, so after a refusal a frame can still hold levels of some earlier picture and says
// nothing about this one.
bool same_outcome(const Converted& a, const Converted& b) {
    return a.refusal == b.refusal &&
           (a.refusal != PictureRefusal::none || std::equal(std::begin(a.frame.levels), std::end(a.frame.levels),
                                                            std::begin(b.frame.levels)));
}

// Opens the source afresh for each call, because a conversion reads it to its end or to a refusal,
// and writes its result into an object the caller keeps. The settings are the same for every call,
// so a difference between two results has to come from the working set.
void convert_from_memory(cgreel::picture::PictureWork& with, const Bytes& file, Converted& converted) {
    static const cgreel::picture::ConversionSettings start = {"", "", 1, 1, 0, 1.0F, 0.0F, 0.0F};
    // The run hands every worker the palette the lines before left; here
    // both start from the same one.
    with.reader.palette.colours = cgreel::picture::Palette{};
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    converted.refusal = cgreel::picture::convert_source(with, memory_source(), start, converted.frame);
}

// Every single-byte change and every truncation of small valid files must
// come back cleanly: a refusal that leaves the planes as they were, or a
// picture of a size the planes hold whose frame has only the thirteen
// levels. A worker's conversion of it, after another picture, is the
// conversion of the one working set that has read every mutation before it,
// as one picture at a time and many in flight must agree. The sanitizer
// build makes any stray access fatal too.
TEST(PictureReader, SurvivesEveryMutationOfSmallFiles) {
    std::vector<Bytes> files;
    files.push_back(bmp_bytes({.width = 5, .height = 3, .bits = 24, .pixel_data = stored_rows(5, 3, 24, colour_at)}));
    // The four originals cover plain 24-bit rows, top-down 4-bit rows with a long header, and both
    // run-length forms. The RLE4 stream also has a delta, and a run of 9 starting at x 1 of a row
    // of 5, so it runs past the row end before anything is changed.
    files.push_back(bmp_bytes({.width = 5, .height = -3, .bits = 4, .info_size = 124,
                               .palette = distinct_palette(16, 2),
                               .pixel_data = stored_rows(5, 3, 4, [](int x, int r) { return index_at(4, x, r); })}));
    files.push_back(bmp_bytes({.width = 5, .height = 3, .bits = 8, .compression = 1,
                               .palette = distinct_palette(4, 2),
                               .pixel_data = {2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 2, 1, 1, 0, 0, 1}}));
    files.push_back(bmp_bytes({.width = 5, .height = 3, .bits = 4, .compression = 2,
                               .palette = distinct_palette(4, 2),
                               .pixel_data = {3, 0x12, 0, 3, 0x12, 0x30, 0, 0, 0, 2, 1, 1, 9, 0x23, 0, 1}}));
    const auto other_worker = std::make_unique<cgreel::picture::PictureWork>();
    const auto in_sequence = std::make_unique<Converted>();
    const auto by_a_worker = std::make_unique<Converted>();
    // A failed ASSERT leaves this lambda and not the test, so the loops below carry on with the
    // next mutation. The lambda has to return void for ASSERT to compile.
    auto check = [&](const Bytes& file) {
        cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
        // Taken before the read, since a successful one replaces them. They belong to the last
        // picture that loaded, which may be an earlier mutation.
        std::int32_t width = planes().width;
        std::int32_t height = planes().height;
        if (read_memory_source() == PictureRefusal::none) {
            ASSERT_GE(planes().width, 1);
            ASSERT_GE(planes().height, 1);
            // The product is formed in 64 bits, so a corrupt width and height cannot overflow and
            // slip under the limit.
            ASSERT_LE(static_cast<std::int64_t>(planes().width) * planes().height, 2'097'152);
        } else {
            ASSERT_EQ(planes().width, width);
            ASSERT_EQ(planes().height, height);
        }
        convert_from_memory(work(), file, *in_sequence);
        // Gives the second working set a different past from the first, which has just read this
        // file and has seen the mutations before it. If anything other than the reset palette
        // leaked from one picture into the next, the two results could differ.
        convert_from_memory(*other_worker, files.front(), *by_a_worker);
        convert_from_memory(*other_worker, file, *by_a_worker);
        ASSERT_TRUE(same_outcome(*in_sequence, *by_a_worker)) << "refusal " << static_cast<int>(in_sequence->refusal);
        if (in_sequence->refusal == PictureRefusal::none) {
            ASSERT_LE(*std::max_element(std::begin(in_sequence->frame.levels), std::end(in_sequence->frame.levels)),
                      cgreel::darkest_level);
        }
    };
    for (const Bytes& original : files) {
        for (std::size_t i = 0; i < original.size(); ++i) {
            // Eleven values per byte: its complement, 0, 255 and the eight single-bit flips, which
            // turn 0x28 into 0x29, 0x2A, 0x2C and so on. Some coincide, and 0 or 255 may equal the
            // original byte, in which case the unchanged file is simply checked again.
            std::vector<std::uint8_t> values = {static_cast<std::uint8_t>(~original[i]), 0, 255};
            for (int bit = 0; bit < 8; ++bit) values.push_back(static_cast<std::uint8_t>(original[i] ^ (1u << bit)));
            for (std::uint8_t v : values) {
                Bytes mutated = original;
                mutated[i] = v;
                check(mutated);
            }
            // Over the loop this covers every length from the empty file to one byte short of the
            // original.
            check(cut(original, i));
        }
    }
}

}  // namespace
