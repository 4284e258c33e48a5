// BMP pictures larger than the planes, brought within them by the means of
// square blocks: each depth and row order, palettes borrowed from an earlier
// picture, alpha laid on white before the means and an alpha left all 0,
// which is read twice, RLE indices kept whole, files cut short, and the
// sizes past which a BMP is too large to read. Every expected pixel is the
// mean of the block of the picture as the test built it, summed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture_reader.hpp"
#include "picture_bmp_builder.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::LargeReason;
using cgreel::picture::PictureFacts;
using cgreel::picture::PictureRefusal;
using cgreel::picture::PictureTarget;

constexpr std::int64_t planes_pixels = 2'097'152;
constexpr std::size_t plain_headers_bytes = 54;
constexpr std::uint8_t missing_byte = 0xFF;
constexpr std::uint8_t missing_nibble_pair = 0x0F;

// A pixel as the picture shows it, (x, y) from its top left; the file is
// there for a picture whose pixels are read from its bytes.
using Shown = std::function<Rgb(const Bytes& file, int x, int y)>;

std::uint8_t on_white(int c, int a) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

Rgb on_white(Rgb c, int a) { return {on_white(c.red, a), on_white(c.green, a), on_white(c.blue, a)}; }

std::int64_t ceil_div(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

// The smallest block side from 2 on whose means fit the planes.
int factor_by_rule(std::int64_t width, std::int64_t height) {
    if (width * height <= planes_pixels) return 1;
    int factor = 2;
    while (ceil_div(width, factor) * ceil_div(height, factor) > planes_pixels) ++factor;
    return factor;
}

// The mean of block (i, j): (sum + n / 2) / n of each channel over the n
// pixels the picture has there.
Rgb block_mean(const Shown& shown, const Bytes& file, int width, int height, int factor, int i, int j) {
    std::uint64_t red = 0, green = 0, blue = 0, count = 0;
    for (int y = j * factor; y < std::min(height, j * factor + factor); ++y) {
        for (int x = i * factor; x < std::min(width, i * factor + factor); ++x) {
            const Rgb c = shown(file, x, y);
            red += c.red;
            green += c.green;
            blue += c.blue;
            ++count;
        }
    }
    const auto mean = [count](std::uint64_t sum) { return static_cast<std::uint8_t>((sum + count / 2) / count); };
    return {mean(red), mean(green), mean(blue)};
}

struct Point {
    int x, y;
};

// The corners, the middle of each edge, and a few blocks inside.
std::vector<Point> sample_points(int width, int height) {
    return {{0, 0},
            {width - 1, 0},
            {0, height - 1},
            {width - 1, height - 1},
            {width / 2, 0},
            {width / 2, height - 1},
            {0, height / 2},
            {width - 1, height / 2},
            {width / 3, height / 3},
            {2 * width / 3, height / 2},
            {width / 5, 4 * height / 5},
            {width - 2, height - 2 > 0 ? height - 2 : 0}};
}

// A picture with something different in every pixel.
Rgb pattern(int x, int y) {
    return {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>((x ^ y) + 40),
            static_cast<std::uint8_t>(x * y + 13 * y)};
}

std::uint32_t packed(Rgb c) {
    return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 | c.blue;
}

Rgb own_colour(int index) {
    return {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index * 7 + 1),
            static_cast<std::uint8_t>(255 - index)};
}

Rgb earlier_colour(int index) {
    return {static_cast<std::uint8_t>(index * 3), static_cast<std::uint8_t>(200 - index),
            static_cast<std::uint8_t>(index / 2 + 9)};
}

std::vector<Rgb> palette_of(int entries, Rgb (*colour)(int)) {
    std::vector<Rgb> palette;
    for (int i = 0; i < entries; ++i) palette.push_back(colour(i));
    return palette;
}

// value(x, y) counted from the top left, stored bottom row first unless the
// picture is stored top down.
BmpFields with_pixels(BmpFields fields, int width, int height, bool top_down,
                      const std::function<std::uint32_t(int x, int y)>& value) {
    fields.width = width;
    fields.height = top_down ? -height : height;
    fields.pixel_data = stored_rows(width, height, fields.bits, [&](int x, int stored) {
        return value(x, top_down ? stored : height - 1 - stored);
    });
    return fields;
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The byte at offset, or what a byte past the end reads as.
std::uint8_t byte_at(const Bytes& file, std::size_t offset, std::uint8_t missing) {
    return offset < file.size() ? file[offset] : missing;
}

std::size_t padded(std::size_t bytes) { return (bytes + 3) / 4 * 4; }

// A bottom-up 24-bit pixel read the plain way from the file's bytes.
Rgb bgr_in_file(const Bytes& file, int width, int height, int x, int y) {
    const std::size_t row_bytes = padded(static_cast<std::size_t>(width) * 3);
    const std::size_t at = plain_headers_bytes + static_cast<std::size_t>(height - 1 - y) * row_bytes +
                           static_cast<std::size_t>(x) * 3;
    return {byte_at(file, at + 2, missing_byte), byte_at(file, at + 1, missing_byte), byte_at(file, at, missing_byte)};
}

constexpr int palette_16 = 16;
constexpr std::size_t palette_16_data_offset = plain_headers_bytes + 4 * palette_16;

// A bottom-up 4-bit pixel read the plain way: the left one in the high
// nibble.
int nibble_in_file(const Bytes& file, int width, int height, int x, int y) {
    const std::size_t row_bytes = padded((static_cast<std::size_t>(width) + 1) / 2);
    const std::size_t at =
        palette_16_data_offset + static_cast<std::size_t>(height - 1 - y) * row_bytes + static_cast<std::size_t>(x) / 2;
    const std::uint8_t pair = byte_at(file, at, missing_nibble_pair);
    return x % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

// RLE8: runs where two or more indices repeat, literals of three or more
// elsewhere, each row's pixels from first to end - 1.
void put_rle_segment(Bytes& out, const std::vector<int>& row, int first, int end) {
    int x = first;
    while (x < end) {
        int run = 1;
        while (x + run < end && run < 255 && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            out.insert(out.end(), {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(row[x])});
            x += run;
            continue;
        }
        int literal_end = x;
        while (literal_end < end && literal_end - x < 255 &&
               !(literal_end + 1 < end && row[literal_end + 1] == row[literal_end])) {
            ++literal_end;
        }
        const int count = literal_end - x;
        if (count < 3) {
            out.insert(out.end(), {1, static_cast<std::uint8_t>(row[x])});
            ++x;
            continue;
        }
        out.insert(out.end(), {0, static_cast<std::uint8_t>(count)});
        for (int k = x; k < literal_end; ++k) out.push_back(static_cast<std::uint8_t>(row[k]));
        if (count % 2 != 0) out.push_back(0);
        x = literal_end;
    }
}

// Where the RLE picture's stream leaves pixels unreached, as stored rows
// from the bottom: a move right in one row, a move up two rows in another,
// and the end of the bitmap before the top rows.
struct RleGaps {
    int right_row, right_from, right_by;
    int up_row, up_from;
    int rows_coded;
};

constexpr RleGaps rle_gaps{100, 1000, 50, 300, 700, 1000};

bool unreached(const RleGaps& gaps, int x, int stored) {
    const bool moved_right = stored == gaps.right_row && x >= gaps.right_from && x < gaps.right_from + gaps.right_by;
    const bool moved_up = (stored == gaps.up_row && x >= gaps.up_from) || stored == gaps.up_row + 1 ||
                          (stored == gaps.up_row + 2 && x < gaps.up_from);
    return moved_right || moved_up || stored >= gaps.rows_coded;
}

// Blocks of one index, with a stretch that changes at every pixel.
int rle_index(int x, int y) {
    if (x >= 300 && x < 420) return (x * 13 + y * 5) % 256;
    return ((x / 40) * 7 + (y / 9) * 3) % 256;
}

Bytes rle8_pixels(int width, int height, const RleGaps& gaps) {
    Bytes out;
    std::vector<int> row(static_cast<std::size_t>(width));
    for (int stored = 0; stored < gaps.rows_coded; ++stored) {
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = rle_index(x, height - 1 - stored);
        if (stored == gaps.up_row + 1) continue;
        if (stored == gaps.up_row) {
            put_rle_segment(out, row, 0, gaps.up_from);
            out.insert(out.end(), {0, 2, 0, 2});
            continue;
        }
        const int first = stored == gaps.up_row + 2 ? gaps.up_from : 0;
        if (stored == gaps.right_row) {
            put_rle_segment(out, row, first, gaps.right_from);
            out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(gaps.right_by), 0});
            put_rle_segment(out, row, gaps.right_from + gaps.right_by, width);
        } else {
            put_rle_segment(out, row, first, width);
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

struct LargeCase {
    const char* name;
    int width;
    int height;
    int factor;
    std::function<Bytes()> file;
    Shown shown;
    bool borrows_palette = false;
    std::function<Bytes()> loaded_before = [] { return Bytes{}; };  // whose palette the file may borrow
    std::vector<Point> more_points = {};  // blocks where the file does something of its own
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::uint32_t> argb_masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr std::uint32_t v3_header = 56;
constexpr std::uint32_t bit_fields = 3;
constexpr std::uint32_t alpha_bit_fields = 6;

Bytes bmp24_of(int width, int height, bool top_down) {
    return bmp_bytes(with_pixels({.bits = 24}, width, height, top_down,
                                 [](int x, int y) { return packed(pattern(x, y)); }));
}

LargeCase plain_24(const char* name, int width, int height, int factor, bool top_down) {
    return {name, width, height, factor, [=] { return bmp24_of(width, height, top_down); },
            [](const Bytes&, int x, int y) { return pattern(x, y); }};
}

// Whether some pixel's alpha is not 0: a picture whose alpha is all 0 is
// shown as if it had none.
bool shows_alpha(int width, int height, const std::function<int(int x, int y)>& alpha) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (alpha(x, y) != 0) return true;
        }
    }
    return false;
}

// 32 bits of alpha, red, green and blue in a V3 header.
LargeCase alpha_32(const char* name, bool top_down, std::function<int(int x, int y)> alpha) {
    const int width = 2049, height = 1024;
    // Looked for at the first pixel asked for, not each time the table is made.
    const auto shown_with_alpha = std::make_shared<int>(-1);
    return {name, width, height, 2,
            [=] {
                return bmp_bytes(with_pixels(
                    {.bits = 32, .compression = bit_fields, .info_size = v3_header, .masks = argb_masks}, width,
                    height, top_down, [&](int x, int y) {
                        return static_cast<std::uint32_t>(alpha(x, y)) << 24 | packed(pattern(x, y));
                    }));
            },
            [=](const Bytes&, int x, int y) {
                if (*shown_with_alpha < 0) *shown_with_alpha = shows_alpha(width, height, alpha) ? 1 : 0;
                return *shown_with_alpha == 1 ? on_white(pattern(x, y), alpha(x, y)) : pattern(x, y);
            }};
}

// 4 bits of each, the alpha in the top ones, the masks after a 40-byte
// header.
int nibble_red(int x, int) { return x & 15; }
int nibble_green(int, int y) { return y & 15; }
int nibble_blue(int x, int y) { return (x + 2 * y) & 15; }
int nibble_alpha(int x, int y) { return (x / 5 + y / 3) & 15; }

LargeCase alpha_16() {
    const int width = 2049, height = 1024;
    return {"16_bits_4444_alpha", width, height, 2,
            [=] {
                return bmp_bytes(with_pixels(
                    {.bits = 16, .compression = alpha_bit_fields, .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}}, width,
                    height, false, [](int x, int y) {
                        return static_cast<std::uint32_t>(nibble_alpha(x, y) << 12 | nibble_red(x, y) << 8 |
                                                          nibble_green(x, y) << 4 | nibble_blue(x, y));
                    }));
            },
            [](const Bytes&, int x, int y) {
                // A 4-bit level v shows as (v * 255 + 7) / 15, which is 17 v.
                const Rgb c{static_cast<std::uint8_t>(17 * nibble_red(x, y)),
                            static_cast<std::uint8_t>(17 * nibble_green(x, y)),
                            static_cast<std::uint8_t>(17 * nibble_blue(x, y))};
                return on_white(c, 17 * nibble_alpha(x, y));
            }};
}

constexpr int own_entries = 200;

int index_8(int x, int y) { return (x * 5 + y * 3 + x / 64) % 256; }

LargeCase palette_8_borrowed() {
    const int side = 4096;
    LargeCase c{"8_bits_4096_square_palette_borrowed", side, side, 3,
                [=] {
                    return bmp_bytes(with_pixels({.bits = 8, .palette = palette_of(own_entries, own_colour)}, side,
                                                 side, false, index_8));
                },
                [](const Bytes&, int x, int y) {
                    const int index = index_8(x, y);
                    return index < own_entries ? own_colour(index) : earlier_colour(index);
                },
                true};
    c.loaded_before = [] {
        return bmp_bytes(with_pixels({.bits = 8, .palette = palette_of(256, earlier_colour)}, 1, 1, false,
                                     [](int, int) { return 0u; }));
    };
    return c;
}

int index_4(int x, int y) { return (x / 3 + y) % 16; }

Bytes bmp4_of(int width, int height) {
    return bmp_bytes(with_pixels({.bits = 4, .palette = palette_of(palette_16, own_colour)}, width, height, false,
                                 [](int x, int y) { return static_cast<std::uint32_t>(index_4(x, y)); }));
}

LargeCase rle_8() {
    const int width = 2049, height = 1024;
    LargeCase c{"rle8_moves_and_end_of_bitmap", width, height, 2,
            [=] {
                return bmp_bytes({.width = width,
                                  .height = height,
                                  .bits = 8,
                                  .compression = 1,
                                  .palette = palette_of(256, own_colour),
                                  .pixel_data = rle8_pixels(width, height, rle_gaps)});
            },
                [=](const Bytes&, int x, int y) {
                    return own_colour(unreached(rle_gaps, x, height - 1 - y) ? 0 : rle_index(x, y));
                }};
    // Across the move right, the move up and the literals.
    c.more_points = {{512, 461}, {524, 461}, {100, 361}, {600, 361}, {100, 360}, {400, 360}, {170, 100}};
    return c;
}

std::vector<LargeCase> large_cases() {
    const int wide = 65535, short_rows = 33;
    // Half the rows, then half a pixel.
    const std::size_t cut_24 = plain_headers_bytes + 512 * padded(2049 * 3) + 1000 * 3 + 1;
    const std::size_t cut_4 = palette_16_data_offset + 20 * padded((wide + 1) / 2) + 1000 + 1;
    return {
        plain_24("24_bits_last_column_one_pixel", 2049, 1024, 2, false),
        plain_24("24_bits_top_down", 2049, 1024, 2, true),
        plain_24("24_bits_2097152_by_1_as_it_is", 2'097'152, 1, 1, false),
        plain_24("24_bits_65536_by_1_as_it_is", 65'536, 1, 1, false),
        {"24_bits_cut_short", 2049, 1024, 2, [=] { return cut(bmp24_of(2049, 1024, false), cut_24); },
         [](const Bytes& file, int x, int y) { return bgr_in_file(file, 2049, 1024, x, y); }, false,
         [] { return Bytes{}; }, {{499, 255}, {500, 255}, {501, 255}}},
        palette_8_borrowed(),
        {"4_bits_widest_reduced_side", wide, short_rows, 2, [=] { return bmp4_of(wide, short_rows); },
         [](const Bytes&, int x, int y) { return own_colour(index_4(x, y)); }},
        {"4_bits_cut_short", wide, short_rows, 2, [=] { return cut(bmp4_of(wide, short_rows), cut_4); },
         [=](const Bytes& file, int x, int y) { return own_colour(nibble_in_file(file, wide, short_rows, x, y)); },
         false, [] { return Bytes{}; }, {{999, 6}, {1000, 6}, {1001, 6}}},
        alpha_16(),
        alpha_32("32_bits_alpha_top_down", true, [](int x, int y) { return (x * 3 + y * 5) & 255; }),
        alpha_32("32_bits_alpha_all_0_shown_without", false, [](int, int) { return 0; }),
        // The one alpha that is not 0 is the last pixel the file stores.
        alpha_32("32_bits_alpha_in_the_last_pixel", false,
                 [](int x, int y) { return x == 2048 && y == 0 ? 0x80 : 0; }),
        rle_8(),
    };
}

class LargeBmpPixels : public testing::TestWithParam<LargeCase> {};

void expect_sampled_pixels(const LargeCase& c, const Bytes& file, const std::function<Rgb(int i, int j)>& loaded) {
    const int width = static_cast<int>(ceil_div(c.width, c.factor));
    const int height = static_cast<int>(ceil_div(c.height, c.factor));
    std::vector<Point> points = sample_points(width, height);
    points.insert(points.end(), c.more_points.begin(), c.more_points.end());
    for (const Point p : points) {
        EXPECT_EQ(loaded(p.x, p.y), block_mean(c.shown, file, c.width, c.height, c.factor, p.x, p.y))
            << "block (" << p.x << ", " << p.y << ")";
    }
}

TEST_P(LargeBmpPixels, GivesTheMeansOfItsBlocksAndTheLookForeseesThem) {
    const LargeCase& c = GetParam();
    ASSERT_EQ(c.factor, factor_by_rule(c.width, c.height));
    const std::int64_t width = ceil_div(c.width, c.factor);
    const std::int64_t height = ceil_div(c.height, c.factor);
    const Bytes before = c.loaded_before();
    if (!before.empty()) {
        ASSERT_EQ(load_from_memory(before).refusal, PictureRefusal::none);
    }
    const Bytes file = c.file();
    auto& reader = work().reader;

    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    PictureFacts facts{};
    ASSERT_EQ(cgreel::picture::inspect_source(reader, memory_source(), facts), PictureRefusal::none);
    EXPECT_EQ(facts.reduction, c.factor);
    EXPECT_EQ(facts.large, LargeReason::none);
    EXPECT_EQ(facts.loaded_width, width);
    EXPECT_EQ(facts.loaded_height, height);

    ASSERT_EQ(load_from_memory(file).refusal, PictureRefusal::none);
    ASSERT_EQ(planes().width, width);
    ASSERT_EQ(planes().height, height);
    expect_sampled_pixels(c, file, plane_pixel);
    EXPECT_EQ(cgreel::picture::palette_borrowed(reader), c.borrows_palette);
    if (c.factor == 1) return;

    // Taken as rows, the means stay in the arena and the planes keep the
    // picture before.
    const Rgb first_before = plane_pixel(0, 0);
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    ASSERT_EQ(cgreel::picture::read_picture(reader, memory_source(), planes(), PictureTarget::planes_or_rows),
              PictureRefusal::none);
    ASSERT_EQ(reader.decoder.form, cgreel::picture::PictureForm::stored_rows);
    const cgreel::picture::PictureRows& rows = reader.decoder.rows;
    ASSERT_EQ(rows.order, cgreel::picture::ChannelOrder::rgb);
    ASSERT_EQ(rows.width, width);
    ASSERT_EQ(rows.height, height);
    expect_sampled_pixels(c, file, [&](int i, int j) {
        const std::uint8_t* p =
            rows.bytes + static_cast<std::size_t>(j) * rows.row_bytes + static_cast<std::size_t>(i) * 3;
        return Rgb{p[0], p[1], p[2]};
    });
    EXPECT_EQ(planes().width, width);
    EXPECT_EQ(plane_pixel(0, 0), first_before);
}

INSTANTIATE_TEST_SUITE_P(Picture, LargeBmpPixels, testing::ValuesIn(large_cases()),
                         [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

std::vector<Rgb> planes_now() {
    std::vector<Rgb> pixels;
    for (int y = 0; y < planes().height; ++y) {
        for (int x = 0; x < planes().width; ++x) pixels.push_back(plane_pixel(x, y));
    }
    return pixels;
}

TEST(LargeBmp, BottomUpAndTopDownGiveTheSamePixels) {
    const LargeCase pairs[][2] = {
        {plain_24("bottom_up", 2049, 1025, 2, false), plain_24("top_down", 2049, 1025, 2, true)},
        {alpha_32("bottom_up", false, [](int x, int y) { return (x + y) & 255; }),
         alpha_32("top_down", true, [](int x, int y) { return (x + y) & 255; })},
    };
    for (const auto& pair : pairs) {
        ASSERT_EQ(load_from_memory(pair[0].file()).refusal, PictureRefusal::none);
        const std::vector<Rgb> bottom_up = planes_now();
        ASSERT_EQ(load_from_memory(pair[1].file()).refusal, PictureRefusal::none);
        EXPECT_TRUE(planes_now() == bottom_up) << pair[0].width << " x " << pair[0].height;
    }
}

// A small picture in the planes, to see that a refusal leaves it there.
void set_known_planes() {
    set_planes(3, 2, [](int x, int y) { return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7}; });
}

void expect_known_planes() {
    ASSERT_EQ(planes().width, 3);
    ASSERT_EQ(planes().height, 2);
    EXPECT_EQ(plane_pixel(2, 1), (Rgb{2, 1, 7}));
}

struct SizeCase {
    const char* name;
    BmpFields fields;
    LargeReason large;  // none: read, reduced by factor
    int factor;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class BmpSize : public testing::TestWithParam<SizeCase> {};

// Headers alone: the look says what a load would do, and a picture too large
// is refused before a pixel is read.
TEST_P(BmpSize, IsForeseenFromTheHeaders) {
    const SizeCase& c = GetParam();
    const Bytes file = bmp_bytes(c.fields);
    const std::int64_t height = c.fields.height < 0 ? -static_cast<std::int64_t>(c.fields.height) : c.fields.height;
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    PictureFacts facts{};
    const PictureRefusal foreseen = cgreel::picture::inspect_source(work().reader, memory_source(), facts);
    EXPECT_EQ(facts.large, c.large);
    if (c.large == LargeReason::none) {
        EXPECT_EQ(foreseen, PictureRefusal::none);
        EXPECT_EQ(c.factor, factor_by_rule(c.fields.width, height));
        EXPECT_EQ(facts.reduction, c.factor);
        EXPECT_EQ(facts.loaded_width, ceil_div(c.fields.width, c.factor));
        EXPECT_EQ(facts.loaded_height, ceil_div(height, c.factor));
        return;
    }
    EXPECT_EQ(foreseen, PictureRefusal::too_large);
    set_known_planes();
    EXPECT_EQ(load_from_memory(file).refusal, PictureRefusal::too_large);
    expect_known_planes();
}

INSTANTIATE_TEST_SUITE_P(
    Picture, BmpSize,
    testing::Values(
        SizeCase{"9000_square", {.width = 9000, .height = 9000}, LargeReason::none, 7},
        SizeCase{"most_pixels_read", {.width = 16384, .height = -16384}, LargeReason::none, 12},
        SizeCase{"65535_by_33", {.width = 65535, .height = 33, .bits = 4}, LargeReason::none, 2},
        SizeCase{"rle8_most_kept_whole", {.width = 8192, .height = 8192, .bits = 8, .compression = 1},
                 LargeReason::none, 6},
        SizeCase{"65536_by_33", {.width = 65536, .height = 33}, LargeReason::side, 0},
        SizeCase{"33_by_65536_top_down", {.width = 33, .height = -65536, .bits = 32}, LargeReason::side, 0},
        SizeCase{"2097153_by_1", {.width = 2'097'153, .height = 1}, LargeReason::side, 0},
        SizeCase{"16385_square", {.width = 16385, .height = 16385, .bits = 1}, LargeReason::pixels, 0},
        SizeCase{"rle8_past_whole", {.width = 8193, .height = 8193, .bits = 8, .compression = 1}, LargeReason::rle,
                 0},
        SizeCase{"rle4_past_whole", {.width = 65535, .height = 1025, .bits = 4, .compression = 2},
                 LargeReason::rle, 0}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The file of a picture case in a stream of the system's files.
struct StreamFile {
    std::FILE* stream;
    explicit StreamFile(const Bytes& bytes) : stream(std::tmpfile()) {
        if (stream != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) {
            std::rewind(stream);
        }
    }
};

PictureRefusal read_stream(const Bytes& file, std::uint64_t length) {
    const StreamFile file_stream(file);
    if (file_stream.stream == nullptr) return PictureRefusal::cannot_open;
    cgreel::platform::open_stream_source(memory_source(), system_files(), file_stream.stream, length);
    const PictureRefusal refusal = read_memory_source();
    cgreel::platform::close_source(memory_source());
    return refusal;
}

LargeReason stream_look(const Bytes& file, std::uint64_t length) {
    const StreamFile file_stream(file);
    if (file_stream.stream == nullptr) return LargeReason::none;
    cgreel::platform::open_stream_source(memory_source(), system_files(), file_stream.stream, length);
    PictureFacts facts{};
    cgreel::picture::inspect_source(work().reader, memory_source(), facts);
    cgreel::platform::close_source(memory_source());
    return facts.large;
}

// Alpha is read twice: a file goes back to the pixels, a stream of unknown
// length cannot, which is known from the headers.
TEST(LargeBmp, AlphaIsReadTwiceFromFilesAndRefusedFromStreams) {
    const LargeCase with_alpha = alpha_32("alpha", false, [](int x, int y) { return (x * y) & 255; });
    const Bytes file = with_alpha.file();
    ASSERT_EQ(load_from_memory(file).refusal, PictureRefusal::none);
    const std::vector<Rgb> from_memory = planes_now();

    set_known_planes();
    EXPECT_EQ(read_stream(file, cgreel::platform::unknown_length), PictureRefusal::too_large);
    expect_known_planes();
    EXPECT_EQ(stream_look(file, cgreel::platform::unknown_length), LargeReason::alpha_stream);

    EXPECT_EQ(stream_look(file, file.size()), LargeReason::none);
    ASSERT_EQ(read_stream(file, file.size()), PictureRefusal::none);
    EXPECT_TRUE(planes_now() == from_memory);

    // Without alpha a stream is read once.
    const Bytes without_alpha = bmp24_of(2049, 1024, false);
    ASSERT_EQ(read_stream(without_alpha, cgreel::platform::unknown_length), PictureRefusal::none);
    EXPECT_EQ(planes().width, 1025);
}

#if defined(__GLIBC__)
// A read or a seek back that fails leaves the planes as they were: the means
// are laid into them only once the whole file is read.
TEST(LargeBmp, FailedReadsLeaveThePlanes) {
    const Bytes plain = bmp24_of(2049, 1024, false);
    const Bytes with_alpha = alpha_32("alpha", false, [](int x, int) { return x & 255; }).file();
    // Cookie streams cannot seek, however long they say they are.
    FailingFile cases[] = {{&plain, plain.size() / 2, 0}, {&with_alpha, with_alpha.size(), 0}};
    for (FailingFile& state : cases) {
        set_known_planes();
        ASSERT_TRUE(open_failing_source(state));
        EXPECT_EQ(read_memory_source(), PictureRefusal::read_failed);
        cgreel::platform::close_source(memory_source());
        expect_known_planes();
    }
}
#endif

// Memory goes back anywhere, a file of known length too; a stream of unknown
// length does not.
TEST(ByteSource, RewindsMemoryAndFilesButNotStreams) {
    Bytes bytes(100'000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    const auto source = std::make_unique<cgreel::platform::ByteSource>();
    const auto read_at = [&](std::uint64_t position) {
        std::uint8_t got[4] = {};
        EXPECT_TRUE(cgreel::platform::rewind_source(*source, position));
        EXPECT_EQ(cgreel::platform::read_source(*source, got, sizeof got), sizeof got);
        return std::vector<std::uint8_t>(got, got + sizeof got);
    };
    const auto expected_at = [&](std::size_t position) {
        return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(position + 4));
    };
    const StreamFile known(bytes);
    const StreamFile unknown(bytes);
    ASSERT_NE(known.stream, nullptr);
    ASSERT_NE(unknown.stream, nullptr);

    cgreel::platform::open_memory_source(*source, bytes.data(), bytes.size());
    cgreel::platform::skip_source(*source, 90'000);
    EXPECT_TRUE(cgreel::platform::source_rewinds(*source));
    EXPECT_EQ(read_at(7), expected_at(7));
    EXPECT_EQ(read_at(99'996), expected_at(99'996));
    EXPECT_TRUE(cgreel::platform::rewind_source(*source, 200'000));
    EXPECT_EQ(cgreel::platform::fill_source(*source), 0u);

    cgreel::platform::open_stream_source(*source, system_files(), known.stream, bytes.size());
    cgreel::platform::skip_source(*source, 90'000);
    EXPECT_TRUE(cgreel::platform::source_rewinds(*source));
    EXPECT_EQ(read_at(70'000), expected_at(70'000));
    EXPECT_EQ(read_at(3), expected_at(3));
    EXPECT_FALSE(cgreel::platform::source_failed(*source));
    cgreel::platform::close_source(*source);

    cgreel::platform::open_stream_source(*source, system_files(), unknown.stream, cgreel::platform::unknown_length);
    cgreel::platform::skip_source(*source, 10);
    EXPECT_FALSE(cgreel::platform::source_rewinds(*source));
    EXPECT_FALSE(cgreel::platform::rewind_source(*source, 0));
    EXPECT_FALSE(cgreel::platform::source_failed(*source));
    cgreel::platform::close_source(*source);
}

}  // namespace
