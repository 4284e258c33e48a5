// Pictures written by the programs people make them with, read by the tool
// and compared with what each file holds: PNG with libpng's decoding of it,
// exactly; JPEG with TurboJPEG's, exactly; BMP with the values its producer
// stored of the patterns that tests/data/pictures/make_fixtures.sh draws.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "decoder_oracles.hpp"
#include "picture/picture_reader.hpp"
#include "picture_bmp_builder.hpp"

namespace {

using namespace picture_test;

std::string fixture(const char* name) { return std::string(CGREEL_TEST_DATA) + "/pictures/" + name; }

std::string test_name(const char* file) {
    const std::string name = file;
    return name.substr(0, name.find('.'));
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File open_for_reading(const std::string& path) { return File(std::fopen(path.c_str(), "rb")); }

// A picture as another decoder, or the producer's own rules, give it.
struct Expected {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

void expect_planes_are(const Expected& expected) {
    ASSERT_EQ(planes().width, expected.width);
    ASSERT_EQ(planes().height, expected.height);
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const Rgb& want = expected.pixels[static_cast<std::size_t>(y * expected.width + x)];
            ASSERT_EQ(plane_pixel(x, y), want) << "at " << x << "," << y;
        }
    }
}

void expect_file_reads_as(const char* file, const Expected& expected) {
    ASSERT_GT(expected.width, 0) << "the other decoder does not decode it";
    ASSERT_EQ(load_file(fixture(file)).result, 0);
    expect_planes_are(expected);
}

// ---------------------------------------------------------------- BMP

constexpr int drawn_width = 19;
constexpr int drawn_height = 17;
constexpr int opaque = 255;

struct Rgba {
    int red, green, blue, alpha;
};

Rgba colour(int x, int y) { return {13 * x + y, 255 - 14 * y - x, (7 * x * y + 40 * y + 5 * x) % 256, opaque}; }

Rgba colour_and_alpha(int x, int y) {
    Rgba c = colour(x, y);
    c.alpha = (17 * x + 45 * y) % 256;
    return c;
}

int index_of(int x, int y, int colours) { return (x / 2 + y * (y + 1) / 2) % colours; }

template <int colours>
Rgba indexed(int x, int y) {
    const int i = index_of(x, y, colours);
    return {15 + 20 * i, 250 - 20 * i, 67 * i % 256, opaque};
}

Rgba black_and_white(int x, int y) {
    const int v = 255 * index_of(x, y, 2);
    return {v, v, v, opaque};
}

enum class Rounding { down, nearest };

// The bits a producer keeps of each drawn 8-bit channel, and how it rounds
// to them.
struct Kept {
    int red, green, blue, alpha;
    Rounding rounding;
};

constexpr Kept all_bits{8, 8, 8, 8, Rounding::down};

// A channel stored in fewer bits, then scaled back to 8 bits, rounded, as
// the reader does.
int through_bits(int v, int bits, Rounding rounding) {
    const int top = (1 << bits) - 1;
    const int stored = rounding == Rounding::down ? v * top / 255 : (v * top + 127) / 255;
    return (stored * 255 + top / 2) / top;
}

int on_white(int c, int a) { return (c * a + 255 * (255 - a) + 127) / 255; }

struct BmpRow {
    const char* file;
    Rgba (*drawing)(int x, int y);
    Kept kept;
};

void PrintTo(const BmpRow& row, std::ostream* os) { *os << row.file; }

Expected stored_picture(const BmpRow& row) {
    Expected picture{drawn_width, drawn_height, {}};
    const Kept& k = row.kept;
    for (int y = 0; y < drawn_height; ++y) {
        for (int x = 0; x < drawn_width; ++x) {
            const Rgba d = row.drawing(x, y);
            const int a = through_bits(d.alpha, k.alpha, k.rounding);
            auto seen = [&](int v, int bits) {
                return static_cast<std::uint8_t>(on_white(through_bits(v, bits, k.rounding), a));
            };
            picture.pixels.push_back({seen(d.red, k.red), seen(d.green, k.green), seen(d.blue, k.blue)});
        }
    }
    return picture;
}

class ProducedBmp : public testing::TestWithParam<BmpRow> {};

TEST_P(ProducedBmp, GivesTheStoredPixels) { expect_file_reads_as(GetParam().file, stored_picture(GetParam())); }

INSTANTIATE_TEST_SUITE_P(
    Picture, ProducedBmp,
    testing::Values(
        // ImageMagick
        BmpRow{"im_bmp3_24.bmp", colour, all_bits},  // BMP3: 24 bits, 40-byte header
        BmpRow{"im_bmp3_32.bmp", colour, all_bits},  // BMP3: with alpha: 32 bits, compression 0, so no alpha
        BmpRow{"im_bmp4_alpha.bmp", colour_and_alpha, all_bits},  // version 5 header, 32-bit bit fields with alpha
        BmpRow{"im_bmp2_24.bmp", colour, all_bits},               // BMP2: the OS/2 12-byte header, 24 bits
        BmpRow{"im_bmp2_4.bmp", indexed<4>, all_bits},            // BMP2: 4 bits, 16 palette entries of 3 bytes
        BmpRow{"im_truecolor_alpha.bmp", colour_and_alpha, all_bits},  // TrueColorAlpha: 32-bit bit fields
        BmpRow{"im_truecolor_alpha_opaque.bmp", colour, all_bits},     // the same of an opaque picture: alpha 255
        // The subtypes keep the top bits of v * top / 255, rounded down.
        BmpRow{"im_rgb565.bmp", colour, {5, 6, 5, 8, Rounding::down}},
        BmpRow{"im_rgb555.bmp", colour, {5, 5, 5, 8, Rounding::down}},
        BmpRow{"im_argb4444.bmp", colour_and_alpha, {4, 4, 4, 4, Rounding::down}},
        BmpRow{"im_argb1555.bmp", colour_and_alpha, {5, 5, 5, 1, Rounding::down}},  // alpha 1 only where 255
        BmpRow{"im_monochrome.bmp", black_and_white, all_bits},  // 1 bit, version 4 header
        BmpRow{"im_colors4.bmp", indexed<4>, all_bits},          // 4 bits, version 5 header, 16 entries
        // Pillow
        BmpRow{"pillow_1.bmp", black_and_white, all_bits},  // 1 bit, 2 entries
        BmpRow{"pillow_p.bmp", indexed<12>, all_bits},      // 8 bits, 256 entries
        BmpRow{"pillow_rgba.bmp", colour, all_bits},        // 32 bits, compression 0: the alpha byte is ignored
        // GIMP: a layer with alpha as it exports by default, three of its
        // other formats, which round to the nearest, and two colours.
        BmpRow{"gimp_alpha.bmp", colour_and_alpha, all_bits},  // 32-bit bit fields with alpha, version 5 header
        BmpRow{"gimp_rgb565.bmp", colour, {5, 6, 5, 8, Rounding::nearest}},  // 56-byte header
        BmpRow{"gimp_rgba5551.bmp", colour_and_alpha, {5, 5, 5, 1, Rounding::nearest}},  // alpha mask, 56 bytes
        BmpRow{"gimp_rgbx8888.bmp", colour, all_bits},  // alpha mask 0 over alpha bytes 0: no alpha
        BmpRow{"gimp_1.bmp", indexed<2>, all_bits},     // indexed, 2 colours: 1 bit, version 5 header
        // netpbm
        BmpRow{"netpbm_1.bmp", indexed<2>, all_bits}),  // ppmtobmp -bpp 1
    [](const auto& info) { return test_name(info.param.file); });

// ---------------------------------------------------------------- PNG

Rgb from_rgba(const std::uint8_t* p) {
    return {static_cast<std::uint8_t>(on_white(p[0], p[3])), static_cast<std::uint8_t>(on_white(p[1], p[3])),
            static_cast<std::uint8_t>(on_white(p[2], p[3]))};
}

struct PngReading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReading() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Whatever the colour type and depth: 8-bit RGBA, the high byte of 16-bit
// channels, opaque where the file has neither alpha nor tRNS.
bool decode_to_rgba(PngReading& r, std::FILE* file, std::vector<std::uint8_t>& rgba, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, file);
    png_read_info(r.png, r.info);
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const std::size_t width = png_get_image_width(r.png, r.info);
    const std::size_t height = png_get_image_height(r.png, r.info);
    rgba.resize(width * height * 4);
    rows.resize(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = rgba.data() + y * width * 4;
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

Expected decoded_by_libpng(const std::string& path) {
    Expected picture;
    const File file = open_for_reading(path);
    PngReading r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    r.info = png_create_info_struct(r.png);
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    if (!file || !decode_to_rgba(r, file.get(), rgba, rows)) return picture;
    picture.width = static_cast<int>(png_get_image_width(r.png, r.info));
    picture.height = static_cast<int>(png_get_image_height(r.png, r.info));
    for (std::size_t i = 0; i < rgba.size(); i += 4) picture.pixels.push_back(from_rgba(&rgba[i]));
    return picture;
}

class ProducedPng : public testing::TestWithParam<const char*> {};

TEST_P(ProducedPng, GivesLibpngsPixels) { expect_file_reads_as(GetParam(), decoded_by_libpng(fixture(GetParam()))); }

INSTANTIATE_TEST_SUITE_P(Picture, ProducedPng,
                         testing::Values("pillow_grey1.png",         // grey, 1 bit
                                         "im_grey2.png",             // grey, 2 bits
                                         "im_grey4.png",             // grey, 4 bits
                                         "pillow_grey8.png",         // grey, 8 bits
                                         "pillow_grey16.png",        // grey, 16 bits
                                         "pillow_grey8_trns.png",    // grey, one level transparent by tRNS
                                         "pillow_rgb8.png",          // RGB, 8 bits
                                         "pillow_rgb8_trns.png",     // RGB, one colour transparent by tRNS
                                         "im_rgb16.png",             // RGB, 16 bits
                                         "pillow_palette.png",       // palette of 12, 4 bits
                                         "pillow_palette_trns.png",  // the same with partial alpha by tRNS
                                         "pillow_grey_alpha8.png",   // grey and alpha, 8 bits
                                         "pillow_rgba8.png",         // RGBA, 8 bits
                                         "im_rgba16.png",            // RGBA, 16 bits
                                         "im_rgba8_interlaced.png"),  // RGBA, 8 bits, Adam7
                         [](const auto& info) { return test_name(info.param); });

// ---------------------------------------------------------------- JPEG

// TurboJPEG's decoding: the same libjpeg-turbo, through its other API, which
// must give the tool's settings' pixels exactly.
Expected decoded_by_turbojpeg(const Bytes& file) {
    const decoder_oracles::OracleResult result = decoder_oracles::decode_with_turbojpeg(file);
    if (result.outcome != decoder_oracles::OracleOutcome::decoded) return {};
    return {result.width, result.height, result.pixels};
}

Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ProducedJpeg : public testing::TestWithParam<const char*> {};

TEST_P(ProducedJpeg, GivesTurboJpegsPixels) {
    expect_file_reads_as(GetParam(), decoded_by_turbojpeg(file_bytes(fixture(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(Picture, ProducedJpeg,
                         testing::Values("pillow_baseline_420.jpg",     // baseline, 4:2:0
                                         "pillow_baseline_444.jpg",     // baseline, 4:4:4
                                         "pillow_progressive_420.jpg",  // progressive, 4:2:0
                                         "pillow_grey.jpg",             // baseline, one component
                                         "im_baseline_422.jpg",         // baseline, 4:2:2
                                         "im_progressive_444.jpg"),     // progressive, 4:4:4
                         [](const auto& info) { return test_name(info.param); });

// Kinds no committed producer's file has, made by libjpeg's compressor.
struct MadeJpeg {
    const char* name;
    decoder_oracles::JpegRecipe recipe;
};

void PrintTo(const MadeJpeg& made, std::ostream* os) { *os << made.name; }

class CompressedJpeg : public testing::TestWithParam<MadeJpeg> {};

TEST_P(CompressedJpeg, GivesTurboJpegsPixels) {
    const Bytes file = decoder_oracles::compress_jpeg(GetParam().recipe);
    ASSERT_FALSE(file.empty()) << "libjpeg's compressor failed";
    const Expected expected = decoded_by_turbojpeg(file);
    ASSERT_GT(expected.width, 0) << "TurboJPEG does not decode it";
    ASSERT_EQ(load_from_memory(file).result, 0);
    expect_planes_are(expected);
}

using decoder_oracles::JpegCoding;
using decoder_oracles::JpegColours;

decoder_oracles::JpegRecipe drawn(JpegColours colours, JpegCoding coding = JpegCoding::baseline) {
    return {drawn_width, drawn_height, colours, coding};
}

INSTANTIATE_TEST_SUITE_P(
    Picture, CompressedJpeg,
    testing::Values(MadeJpeg{"arithmetic_420", drawn(JpegColours::ycbcr, JpegCoding::arithmetic)},
                    MadeJpeg{"arithmetic_grey", drawn(JpegColours::grey, JpegCoding::arithmetic)},
                    // Adobe's marker, inks stored inverted, without and with the
                    // colour transform.
                    MadeJpeg{"cmyk", drawn(JpegColours::cmyk)},
                    MadeJpeg{"ycck_420", drawn(JpegColours::ycck)},
                    MadeJpeg{"ycck_progressive", drawn(JpegColours::ycck, JpegCoding::progressive)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
