// BMP depths and headers beyond 4, 8 and 24 bits: 1- and 2-bit palettes,
// 16- and 32-bit pixels with and without bit fields, alpha laid on white,
// and the 12-byte OS/2 header. Each case is one picture built by the shared
// builder, one row of pixels unless it says otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_reader.hpp"
#include "picture_bmp_builder.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::PictureRefusal;

// The value a channel of `top` levels shows at level v, computed the plain
// way.
std::uint8_t scaled(std::uint64_t v, std::uint64_t top) { return static_cast<std::uint8_t>((v * 255 + top / 2) / top); }

std::uint8_t on_white(int c, int a) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

Rgb grey(std::uint8_t v) { return {v, v, v}; }

struct DepthCase {
    const char* name;
    BmpFields fields;
    std::vector<std::uint32_t> pixels;  // one row, stored as the depth stores it
    std::vector<Rgb> expected;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

BmpFields masked(std::uint16_t bits, std::uint32_t compression, std::uint32_t info_size,
                 std::vector<std::uint32_t> masks) {
    return {.bits = bits, .compression = compression, .info_size = info_size, .masks = std::move(masks)};
}

const std::vector<Rgb> four_colours = {{10, 20, 30}, {200, 100, 50}, {1, 2, 3}, {255, 0, 128}};

std::vector<DepthCase> depth_cases() {
    const std::uint32_t v5 = 124, v4 = 108, v3 = 56, v2 = 52;
    return {
        // Palettes of 2 and 4 entries; the leftmost pixel in the highest bits.
        {"1_bit", {.bits = 1, .palette = {{0, 0, 0}, {250, 240, 230}}}, {1, 0, 0, 1, 1, 0, 1, 0, 1},
         {{250, 240, 230}, {0, 0, 0}, {0, 0, 0}, {250, 240, 230}, {250, 240, 230}, {0, 0, 0}, {250, 240, 230},
          {0, 0, 0}, {250, 240, 230}}},
        {"2_bits", {.bits = 2, .palette = four_colours}, {3, 0, 2, 1, 1},
         {four_colours[3], four_colours[0], four_colours[2], four_colours[1], four_colours[1]}},
        // Without bit fields 16 bits are 5-5-5, the top bit unused.
        {"16_bits_555", {.bits = 16}, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x8000, 0x4210},
         {grey(255), {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, grey(0), grey(scaled(16, 31))}},
        // ... and 32 bits blue, green, red and an unused byte, even where a
        // longer header gives an alpha mask.
        {"32_bits_bgrx", {.bits = 32}, {0x00102030, 0x80FFFFFF}, {{0x10, 0x20, 0x30}, grey(255)}},
        {"32_bits_plain_v5_never_alpha", masked(32, 0, v5, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), {0x00102030},
         {{0x10, 0x20, 0x30}}},
        // Bit fields: 565 after a 40-byte header, in a V2 header, in a V5.
        {"rgb565_after_header", masked(16, 3, 40, {0xF800, 0x07E0, 0x001F}), {0xF800, 0x07E0, 0x001F, 0x8410},
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {scaled(16, 31), scaled(32, 63), scaled(16, 31)}}},
        {"rgb565_in_v2_header", masked(16, 3, v2, {0xF800, 0x07E0, 0x001F}), {0xFFFF, 0x0841},
         {grey(255), {scaled(1, 31), scaled(2, 63), scaled(1, 31)}}},
        {"rgb555_in_v5_header", masked(16, 3, v5, {0x7C00, 0x03E0, 0x001F, 0}), {0x7C1F}, {{255, 0, 255}}},
        // Masks in any order and overlapping: red and green share bits 8-11.
        {"masks_overlap", masked(16, 3, 40, {0x0FF0, 0xFF00, 0x000F}), {0x1234},
         {{0x23, 0x12, scaled(4, 15)}}},
        {"32_bits_rgb_order", masked(32, 3, 40, {0x000000FF, 0x0000FF00, 0x00FF0000}), {0x00332211},
         {{0x11, 0x22, 0x33}}},
        // 10 bits a channel, and channels too wide for a table.
        {"10_bit_masks", masked(32, 3, 40, {0x3FF00000, 0x000FFC00, 0x000003FF}), {0x3FF00000 | 512 << 10 | 1},
         {{255, scaled(512, 1023), scaled(1, 1023)}}},
        {"16_bit_channel", masked(32, 3, 40, {0xFFFF0000, 0x0000FF00, 0x000000FF}), {0x8000FF01},
         {{scaled(0x8000, 0xFFFF), 255, 1}}},
        {"32_bit_channel", masked(32, 3, 40, {0xFFFFFFFF, 0xFF, 0xFF00}), {0x7FFFFFFF},
         {{scaled(0x7FFFFFFF, 0xFFFFFFFF), 255, 255}}},
        // Alpha from a V3 header or from compression 6, laid on white.
        {"alpha_in_v3_header", masked(32, 3, v3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
         {0x00102030, 0xFF102030, 0x80102030},
         {grey(255), {0x10, 0x20, 0x30}, {on_white(0x10, 128), on_white(0x20, 128), on_white(0x30, 128)}}},
        {"alpha_after_header_compression_6", masked(32, 6, 40, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
         {0x40FF0000}, {{255, on_white(0, 64), on_white(0, 64)}}},
        {"argb4444", masked(16, 3, v4, {0x0F00, 0x00F0, 0x000F, 0xF000}), {0x8F00},
         {{255, on_white(0, scaled(8, 15)), on_white(0, scaled(8, 15))}}},
        {"argb1555", masked(16, 3, v5, {0x7C00, 0x03E0, 0x001F, 0x8000}), {0x801F, 0x001F},
         {{0, 0, 255}, grey(255)}},
        // Every alpha 0: the writer left it empty, the colours show.
        {"alpha_all_zero", masked(32, 3, v5, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), {0x00102030, 0x00FFFFFF},
         {{0x10, 0x20, 0x30}, grey(255)}},
        // A zero alpha mask is no alpha.
        {"alpha_mask_zero", masked(32, 6, 40, {0xFF0000, 0xFF00, 0xFF, 0}), {0x00102030}, {{0x10, 0x20, 0x30}}},
        // The OS/2 1.x header: 16-bit sizes, 3-byte palette entries.
        {"os2_1_bit", {.bits = 1, .info_size = 12, .palette = {{9, 8, 7}, {1, 2, 3}}}, {0, 1, 1},
         {{9, 8, 7}, {1, 2, 3}, {1, 2, 3}}},
        {"os2_4_bits", {.bits = 4, .info_size = 12, .palette = four_colours}, {2, 3, 0},
         {four_colours[2], four_colours[3], four_colours[0]}},
        {"os2_8_bits", {.bits = 8, .info_size = 12, .palette = four_colours}, {1, 1, 3, 0},
         {four_colours[1], four_colours[1], four_colours[3], four_colours[0]}},
        {"os2_24_bits", {.bits = 24, .info_size = 12}, {0x112233, 0xFFEEDD}, {{0x11, 0x22, 0x33}, {0xFF, 0xEE, 0xDD}}},
    };
}

class BmpDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(BmpDepth, GivesTheStatedPixels) {
    const DepthCase& c = GetParam();
    BmpFields f = c.fields;
    f.width = static_cast<std::int32_t>(c.pixels.size());
    f.pixel_data = stored_rows(f.width, 1, f.bits, [&](int x, int) { return c.pixels[static_cast<std::size_t>(x)]; });
    ASSERT_EQ(load_from_memory(bmp_bytes(f)).refusal, PictureRefusal::none);
    ASSERT_EQ(planes().width, f.width);
    ASSERT_EQ(planes().height, 1);
    EXPECT_EQ(top_row(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Picture, BmpDepth, testing::ValuesIn(depth_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows land in their places in every new depth, bottom-up and top-down,
// across a piece boundary.
TEST(BmpDepths, RowsOfEveryDepthLandInTheirPlaces) {
    struct Case {
        std::uint16_t bits;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {{1, 13, 3}, {1, 4100, -2}, {2, 7, -3}, {2, 4099, 2}, {16, 5, 3}, {32, 3, -2}, {32, 4097, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height);
        const int rows = c.height < 0 ? -c.height : c.height;
        BmpFields f{.width = c.width, .height = c.height, .bits = c.bits};
        if (c.bits <= 2) f.palette = {{0, 0, 0}, {255, 255, 255}, {100, 0, 0}, {0, 100, 0}};
        const auto value = [&](int x, int r) -> std::uint32_t {
            if (c.bits <= 2) return static_cast<std::uint32_t>(x * 3 + r) % (1u << c.bits);
            if (c.bits == 16) return static_cast<std::uint32_t>(x * 977 + r * 31) & 0x7FFF;
            return static_cast<std::uint32_t>(x * 40503 + r * 7919) & 0xFFFFFF;
        };
        f.pixel_data = stored_rows(c.width, rows, c.bits, value);
        ASSERT_EQ(load_from_memory(bmp_bytes(f)).refusal, PictureRefusal::none);
        for (int r = 0; r < rows; ++r) {
            const int y = c.height < 0 ? r : rows - 1 - r;
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t v = value(x, r);
                Rgb expected{};
                if (c.bits <= 2) {
                    expected = f.palette[v];
                } else if (c.bits == 16) {
                    expected = {scaled(v >> 10 & 31, 31), scaled(v >> 5 & 31, 31), scaled(v & 31, 31)};
                } else {
                    expected = rgb_of(v);
                }
                ASSERT_EQ(plane_pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

// Entries a 1- or 2-bit file does not give keep what an earlier picture
// left, as for 4 and 8 bits.
TEST(BmpDepths, ShortPalettesOfOneAndTwoBitsKeepEarlierEntries) {
    BmpFields first{.width = 4, .bits = 8, .palette = four_colours, .pixel_data = {0, 0, 0, 0}};
    ASSERT_EQ(load_from_memory(bmp_bytes(first)).result, 0);
    BmpFields two_bits{.width = 4, .bits = 2, .palette = {{7, 7, 7}}};
    two_bits.pixel_data = stored_rows(4, 1, 2, [](int x, int) { return static_cast<std::uint32_t>(x); });
    ASSERT_EQ(load_from_memory(bmp_bytes(two_bits)).result, 0);
    EXPECT_EQ(top_row(), (std::vector<Rgb>{{7, 7, 7}, four_colours[1], four_colours[2], four_colours[3]}));
    EXPECT_TRUE(cgreel::picture::palette_borrowed(work().reader));
}

// Pixel data that ends early reads its missing bytes as 255: in 1 and 2
// bits every missing index is the highest.
TEST(BmpDepths, MissingPixelBytesReadAs255InEveryDepth) {
    struct Case {
        const char* name;
        BmpFields fields;
        std::vector<Rgb> expected;  // of a 2-pixel row of pixels 0, cut after the header
    };
    const Case cases[] = {
        {"1_bit", {.bits = 1, .palette = {{1, 1, 1}, {2, 2, 2}}}, {{2, 2, 2}, {2, 2, 2}}},
        {"2_bits", {.bits = 2, .palette = four_colours}, {four_colours[3], four_colours[3]}},
        {"16_bits", {.bits = 16}, {grey(255), grey(255)}},
        {"32_bits_with_alpha", masked(32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), {grey(255), grey(255)}},
        {"565", masked(16, 3, 40, {0xF800, 0x07E0, 0x001F}), {grey(255), grey(255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFields f = c.fields;
        f.width = 2;
        f.pixel_data = stored_rows(2, 1, f.bits, [](int, int) { return 0u; });
        Bytes file = bmp_bytes(f);
        file.resize(file.size() - f.pixel_data.size());
        ASSERT_EQ(load_from_memory(file).refusal, PictureRefusal::none);
        EXPECT_EQ(top_row(), c.expected);
    }
}

TEST(BmpDepths, UnusableMasksAreRefused) {
    struct Case {
        const char* name;
        BmpFields fields;
    };
    const Case cases[] = {
        {"red_mask_zero", masked(16, 3, 40, {0, 0x07E0, 0x001F})},
        {"green_mask_with_a_gap", masked(16, 3, 40, {0xF800, 0x0660, 0x001F})},
        {"blue_mask_zero_in_v5", masked(32, 3, 124, {0xFF0000, 0xFF00, 0, 0})},
        {"alpha_mask_with_a_gap", masked(32, 6, 40, {0xFF0000, 0xFF00, 0xFF, 0xF0F00000})},
        {"alpha_mask_with_a_gap_in_v3", masked(32, 3, 56, {0xFF0000, 0xFF00, 0xFF, 0x81000000})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFields f = c.fields;
        f.pixel_data = {1, 2, 3, 4};
        EXPECT_EQ(load_from_memory(bmp_bytes(f)).refusal, PictureRefusal::unusable_masks);
    }
}

// Masks after a 40-byte header that the file cuts off; masks inside a
// longer header cut off are a header cut off.
TEST(BmpDepths, MasksCutOffByTheEndOfTheFileAreRefused) {
    for (std::uint32_t compression : {3u, 6u}) {
        const Bytes whole = bmp_bytes(masked(32, compression, 40, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
        const std::size_t mask_end = compression == 3 ? 66 : 70;
        for (std::size_t size = 54; size < mask_end; ++size) {
            SCOPED_TRACE(size);
            Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(load_from_memory(file).refusal, PictureRefusal::unusable_masks);
        }
    }
    Bytes in_header = bmp_bytes(masked(32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0}));
    in_header.resize(60);
    EXPECT_EQ(load_from_memory(in_header).refusal, PictureRefusal::short_header);
}

// A 12-byte header is 26 bytes with the file header; its palette count
// follows the pixel data offset as for the others, in 3-byte entries.
TEST(BmpDepths, Os2HeaderPaletteEntriesFollowTheOffset) {
    struct Case {
        std::int64_t data_offset;
        int taken;
    };
    for (const Case c : {Case{26, 0}, Case{28, 0}, Case{29, 1}, Case{26 + 3 * 16, 16}, Case{26 + 3 * 256, 256}}) {
        SCOPED_TRACE(c.data_offset);
        BmpFields primer{.width = 1, .bits = 8, .palette = std::vector<Rgb>(256, Rgb{1, 1, 1}), .pixel_data = {0, 0, 0, 0}};
        ASSERT_EQ(load_from_memory(bmp_bytes(primer)).result, 0);
        BmpFields f{.width = 256, .bits = 8, .info_size = 12, .data_offset = c.data_offset};
        f.palette = std::vector<Rgb>(static_cast<std::size_t>(c.taken), Rgb{200, 100, 50});
        for (int i = 0; i < 256; ++i) f.pixel_data.push_back(static_cast<std::uint8_t>(i));
        ASSERT_EQ(load_from_memory(bmp_bytes(f)).result, 0);
        int taken = 0;
        while (taken < 256 && plane_pixel(taken, 0) == Rgb{200, 100, 50}) ++taken;
        EXPECT_EQ(taken, c.taken);
    }
}

TEST(BmpDepths, Os2HeaderShorterThanItsSizeIsRefused) {
    BmpFields f{.width = 2, .bits = 24, .info_size = 12, .pixel_data = Bytes(8, 1)};
    const Bytes whole = bmp_bytes(f);
    for (std::size_t size : {std::size_t{17}, std::size_t{18}, std::size_t{25}}) {
        Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(load_from_memory(file).refusal, PictureRefusal::short_header) << size;
    }
    Bytes header_only(whole.begin(), whole.begin() + 26);
    EXPECT_EQ(load_from_memory(header_only).refusal, PictureRefusal::none);
}

}  // namespace
