// PNG and JPEG pictures larger than the planes: a PNG reduced by the means of
// square blocks, a JPEG decoded at the most eighths that fit and, past an
// eighth, reduced as it is shown; what is too large to read at all; and the
// memory a whole run of the tool takes on such pictures.
//
// The pictures are made here at full size, so that nothing of hundreds of
// megabytes is committed: PNG rows deflated by zlib as they are drawn, and
// JPEGs put together from the units of a small picture that libjpeg
// compressed with a restart after each one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(CGREEL_HAVE_DECODERS)
#include <turbojpeg.h>
#endif

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "picture/picture_reader.hpp"
#include "picture_bmp_builder.hpp"
#include "png_builder.hpp"
#include "test_support.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::LargeReason;
using cgreel::picture::PictureFacts;
using cgreel::picture::PictureRefusal;

// ---------------------------------------------------------------- the rules

constexpr std::int64_t plane_pixels = 2'097'152;
constexpr std::int64_t readable_pixels = 268'435'456;
constexpr std::int64_t longest_reduced_side = 65'535;
constexpr std::int64_t coefficient_limit = std::int64_t{256} << 20;
constexpr int eighths_in_full = 8;

std::int64_t ceil_div(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

bool fits(std::int64_t width, std::int64_t height) { return width * height <= plane_pixels; }

// The smallest block side, 2 or more, whose means fit; 1 when the picture fits.
int block_side_for(std::int64_t width, std::int64_t height) {
    if (fits(width, height)) return 1;
    int k = 2;
    while (!fits(ceil_div(width, k), ceil_div(height, k))) ++k;
    return k;
}

// The most eighths, 1 to 8, at which a JPEG fits.
int eighths_for(std::int64_t width, std::int64_t height) {
    int m = eighths_in_full;
    while (m > 1 && !fits(ceil_div(width * m, eighths_in_full), ceil_div(height * m, eighths_in_full))) --m;
    return m;
}

std::int64_t at_eighths(std::int64_t side, int eighths) { return ceil_div(side * eighths, eighths_in_full); }

LargeReason size_reason(std::int64_t width, std::int64_t height) {
    if (fits(width, height)) return LargeReason::none;
    if (width * height > readable_pixels) return LargeReason::pixels;
    if (std::max(width, height) > longest_reduced_side) return LargeReason::side;
    return LargeReason::none;
}

std::uint8_t seen_on_white(int c, int a) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

using Drawing = std::function<Rgb(std::int64_t x, std::int64_t y)>;

// Pixel (i, j) of the means of k-pixel blocks of a width x height picture.
Rgb block_mean(const Drawing& seen, std::int64_t width, std::int64_t height, int k, std::int64_t i, std::int64_t j) {
    std::int64_t sums[3] = {0, 0, 0};
    const std::int64_t x_end = std::min(width, i * k + k);
    const std::int64_t y_end = std::min(height, j * k + k);
    for (std::int64_t y = j * k; y < y_end; ++y) {
        for (std::int64_t x = i * k; x < x_end; ++x) {
            const Rgb c = seen(x, y);
            sums[0] += c.red;
            sums[1] += c.green;
            sums[2] += c.blue;
        }
    }
    const std::int64_t n = (x_end - i * k) * (y_end - j * k);
    const auto mean = [&](int c) { return static_cast<std::uint8_t>((sums[c] + n / 2) / n); };
    return {mean(0), mean(1), mean(2)};
}

using Position = std::pair<std::int64_t, std::int64_t>;

// Every pixel of a picture's edges, and a few inside.
std::vector<Position> edges_and_inside(std::int64_t width, std::int64_t height) {
    std::vector<Position> at;
    for (std::int64_t x = 0; x < width; ++x) at.insert(at.end(), {{x, 0}, {x, height - 1}});
    for (std::int64_t y = 0; y < height; ++y) at.insert(at.end(), {{0, y}, {width - 1, y}});
    for (int part = 1; part < 8; ++part) at.push_back({width * part / 8, height * (8 - part) / 8});
    return at;
}

// The planes hold expected(x, y) at each position; the first that does not
// is told.
void expect_planes_at(const std::vector<Position>& at, const Drawing& expected) {
    std::size_t wrong = 0;
    std::ostringstream first;
    for (const auto& [x, y] : at) {
        const Rgb want = expected(x, y);
        const Rgb got = plane_pixel(static_cast<int>(x), static_cast<int>(y));
        if (got == want || wrong++ > 0) continue;
        first << "(" << x << ", " << y << "): " << ::testing::PrintToString(got) << " instead of "
              << ::testing::PrintToString(want);
    }
    EXPECT_EQ(wrong, 0u) << "of " << at.size() << " pixels; the first at " << first.str();
}

PictureFacts header_look(const Bytes& file) {
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    PictureFacts facts{};
    cgreel::picture::inspect_source(work().reader, memory_source(), facts);
    return facts;
}

// ---------------------------------------------------------------- drawn samples

// Bytes with no order a block could hide: neighbouring samples unrelated,
// so that a block taken a pixel off shows. They repeat every 256 pixels
// across, which deflate finds.
constexpr std::int64_t texture_period = 256;

const std::vector<std::uint8_t>& texture() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out(texture_period * texture_period);
        std::uint32_t state = 12345;
        for (std::uint8_t& b : out) {
            state = state * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(state >> 23);
        }
        return out;
    }();
    return bytes;
}

std::uint8_t drawn(std::int64_t x, std::int64_t y, int channel) {
    const std::int64_t row = (y * 3 + channel * 101) % texture_period;
    const std::int64_t column = (x + channel * 37) % texture_period;
    return texture()[static_cast<std::size_t>(row * texture_period + column)];
}

// ---------------------------------------------------------------- where bytes go

using Sink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

Sink into(Bytes& out) {
    return [&out](const std::uint8_t* bytes, std::size_t count) { out.insert(out.end(), bytes, bytes + count); };
}

void put(const Sink& sink, const Bytes& bytes) { sink(bytes.data(), bytes.size()); }

// ---------------------------------------------------------------- PNG

struct PngLayout {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t colour_type = png_rgb;  // 8 bits a sample
    bool interlaced = false;
};

int channels_of(std::uint8_t colour_type) { return colour_type == png_rgba ? 4 : colour_type == png_rgb ? 3 : 1; }

// The picture as the tool shows it.
Rgb png_seen(const PngLayout& layout, std::int64_t x, std::int64_t y) {
    switch (layout.colour_type) {
    case png_grey: return {drawn(x, y, 0), drawn(x, y, 0), drawn(x, y, 0)};
    case png_rgb: return {drawn(x, y, 0), drawn(x, y, 1), drawn(x, y, 2)};
    default: break;
    }
    const int a = drawn(x, y, 3);
    return {seen_on_white(drawn(x, y, 0), a), seen_on_white(drawn(x, y, 1), a), seen_on_white(drawn(x, y, 2), a)};
}

// A row as the file stores it: the pixels first, first + step, ... of
// picture row y, count of them.
struct StoredRow {
    std::uint32_t y;
    std::uint32_t first;
    std::uint32_t step;
    std::uint32_t count;
};

// The samples of a stored row, without its filter byte. A whole row takes
// the texture's first period and copies it on.
void draw_png_row(const PngLayout& layout, const StoredRow& stored, std::uint8_t* row) {
    const int channels = channels_of(layout.colour_type);
    const bool whole = stored.step == 1;
    const std::uint32_t drawn_pixels = whole ? std::min<std::uint32_t>(stored.count, texture_period) : stored.count;
    for (std::uint32_t i = 0; i < drawn_pixels; ++i) {
        const std::int64_t x = stored.first + std::int64_t{i} * stored.step;
        for (int c = 0; c < channels; ++c) row[i * channels + c] = drawn(x, stored.y, c);
    }
    const std::size_t period = std::size_t{drawn_pixels} * channels;
    const std::size_t total = std::size_t{stored.count} * channels;
    for (std::size_t at = period; at < total; at += period) std::memcpy(row + at, row, std::min(period, total - at));
}

// Each row in the order the file stores it: an interlaced picture's seven
// passes, each a picture of its own, or its rows from the top.
void for_each_stored_row(const PngLayout& layout, const std::function<void(const StoredRow&)>& take) {
    struct Pass {
        std::uint32_t x, y, step_x, step_y;
    };
    static constexpr Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static constexpr Pass whole[] = {{0, 0, 1, 1}};
    for (const Pass& pass : layout.interlaced ? std::span<const Pass>(adam7) : std::span<const Pass>(whole)) {
        if (pass.x >= layout.width) continue;
        const std::uint32_t count = (layout.width - pass.x + pass.step_x - 1) / pass.step_x;
        for (std::uint32_t y = pass.y; y < layout.height; y += pass.step_y) take({y, pass.x, pass.step_x, count});
    }
}

Bytes png_headers(const PngLayout& layout) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PngBytes data;
    push_u32_big_endian(data, layout.width);
    push_u32_big_endian(data, layout.height);
    data.insert(data.end(), {8, layout.colour_type, 0, 0, static_cast<std::uint8_t>(layout.interlaced)});
    const PngBytes header = png_chunk("IHDR", data);
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

void put_idat(const Sink& sink, const std::uint8_t* data, std::size_t count) {
    Bytes head;
    push_u32_big_endian(head, static_cast<std::uint32_t>(count));
    head.insert(head.end(), {'I', 'D', 'A', 'T'});
    const uLong crc = crc32(crc32(0, head.data() + 4, 4), data, static_cast<uInt>(count));
    Bytes tail;
    push_u32_big_endian(tail, static_cast<std::uint32_t>(crc));
    put(sink, head);
    sink(data, count);
    put(sink, tail);
}

// A PNG whose rows are deflated as they are drawn, an IDAT chunk for every
// block of deflated bytes.
void write_png(const PngLayout& layout, const Sink& sink) {
    put(sink, png_headers(layout));
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, Z_BEST_SPEED), Z_OK);
    std::vector<std::uint8_t> row(1 + std::size_t{layout.width} * channels_of(layout.colour_type));
    std::vector<std::uint8_t> deflated(std::size_t{1} << 16);
    const auto deflate_into_chunks = [&](int flush) {
        int result = Z_OK;
        do {
            stream.next_out = deflated.data();
            stream.avail_out = static_cast<uInt>(deflated.size());
            result = deflate(&stream, flush);
            const std::size_t made = deflated.size() - stream.avail_out;
            if (made > 0) put_idat(sink, deflated.data(), made);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    };
    for_each_stored_row(layout, [&](const StoredRow& stored) {
        draw_png_row(layout, stored, row.data() + 1);
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(1 + std::size_t{stored.count} * channels_of(layout.colour_type));
        deflate_into_chunks(Z_NO_FLUSH);
    });
    deflate_into_chunks(Z_FINISH);
    deflateEnd(&stream);
    put(sink, png_chunk("IEND", {}));
}

Bytes png_of(const PngLayout& layout) {
    Bytes out;
    write_png(layout, into(out));
    return out;
}

// ---------------------------------------------------------------- JPEG

// With a restart after every unit, each unit's entropy-coded bytes stand
// alone: units copied in any order, with the restart markers counted anew,
// make a picture of any size with the same tables.
struct JpegUnits {
    Bytes head;            // SOI to the end of the scan's header
    std::size_t size_at;   // of the frame header's height, then width
    std::vector<Bytes> units;
};

constexpr int unit_side = 16;  // of YCbCr at 4:2:0
constexpr int unit_count = 64;
constexpr std::uint8_t first_restart = 0xD0;
constexpr int restart_markers = 8;
constexpr std::uint8_t end_of_image = 0xD9;

std::uint8_t unit_sample(int unit, int x, int y, int channel) {
    const int values[3] = {40 + unit * 2 + x * (unit % 5) * 2 + y * 2, 230 - unit - y * (unit % 7),
                           60 + unit * 3 + ((x ^ y) & 7) * 8 * (unit % 3)};
    return static_cast<std::uint8_t>(std::clamp(values[channel], 0, 255));
}

JpegUnits split_into_units(const Bytes& file) {
    JpegUnits split{{}, 0, {}};
    std::size_t at = 2;
    for (bool scan = false; !scan && at + 4 <= file.size();) {
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xC0) split.size_at = at + 5;
        scan = marker == 0xDA;
        at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    split.head.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    Bytes unit;
    for (; at + 1 < file.size(); ++at) {
        const std::uint8_t next = file[at + 1];
        const bool marker = file[at] == 0xFF && ((next & 0xF8) == first_restart || next == end_of_image);
        if (!marker) {
            unit.push_back(file[at]);
            continue;
        }
        split.units.push_back(unit);
        unit.clear();
        if (next == end_of_image) break;
        ++at;
    }
    return split;
}

// libjpeg's own error handler ends the process: a fixed, valid picture gives
// it nothing to say.
const JpegUnits& jpeg_units() {
    static const JpegUnits units = [] {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long out_size = 0;
        jpeg_mem_dest(&info, &out, &out_size);
        info.image_width = unit_count * unit_side;
        info.image_height = unit_side;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 75, TRUE);
        info.restart_interval = 1;
        jpeg_start_compress(&info, TRUE);
        std::vector<std::uint8_t> row(std::size_t{info.image_width} * 3);
        while (info.next_scanline < info.image_height) {
            const int y = static_cast<int>(info.next_scanline);
            for (std::size_t i = 0; i < row.size(); ++i) {
                const int x = static_cast<int>(i / 3);
                row[i] = unit_sample(x / unit_side, x % unit_side, y, static_cast<int>(i % 3));
            }
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        const Bytes file(out, out + out_size);
        std::free(out);
        jpeg_destroy_compress(&info);
        return split_into_units(file);
    }();
    return units;
}

// An APP1 segment of EXIF data, little-endian, holding only the orientation.
Bytes exif_segment(int orientation) {
    return {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
            0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

struct JpegLayout {
    std::int64_t width;
    std::int64_t height;
    int orientation = 1;
};

Bytes jpeg_head(const JpegLayout& layout) {
    Bytes head = jpeg_units().head;
    const std::size_t at = jpeg_units().size_at;
    head[at] = static_cast<std::uint8_t>(layout.height >> 8);
    head[at + 1] = static_cast<std::uint8_t>(layout.height);
    head[at + 2] = static_cast<std::uint8_t>(layout.width >> 8);
    head[at + 3] = static_cast<std::uint8_t>(layout.width);
    if (layout.orientation == 1) return head;
    const Bytes exif = exif_segment(layout.orientation);
    head.insert(head.begin() + 2, exif.begin(), exif.end());
    return head;
}

// A baseline JPEG of any size, its units a mosaic of the small picture's.
void write_jpeg(const JpegLayout& layout, const Sink& sink) {
    put(sink, jpeg_head(layout));
    const std::int64_t across = ceil_div(layout.width, unit_side);
    const std::int64_t total = across * ceil_div(layout.height, unit_side);
    for (std::int64_t n = 0; n < total; ++n) {
        const std::int64_t x = n % across;
        const std::int64_t y = n / across;
        put(sink, jpeg_units().units[static_cast<std::size_t>((x * 7 + y * 13 + (x / 3) * (y / 5)) % unit_count)]);
        const std::uint8_t restart[] = {0xFF, static_cast<std::uint8_t>(first_restart + n % restart_markers)};
        if (n + 1 < total) sink(restart, sizeof restart);
    }
    const std::uint8_t end[] = {0xFF, end_of_image};
    sink(end, sizeof end);
}

Bytes jpeg_of(const JpegLayout& layout) {
    Bytes out;
    write_jpeg(layout, into(out));
    return out;
}

// ---------------------------------------------------------------- PNG reduction

// The rows of the planes are the means of k-pixel blocks, the last column and
// row of blocks cut short, each channel (sum + n / 2) / n after alpha went on
// white; a picture that fits is taken as it is, and one with a side longer
// than a reduced row holds is refused.
TEST(LargePicture, PngIsReducedByTheMeansOfBlocks) {
    struct Case {
        const char* name;
        PngLayout layout;
    };
    const Case cases[] = {
        {"by 2, the last column of blocks one pixel wide", {2049, 1024}},
        {"by 3", {4096, 4096}},
        {"the longest side a reduced row holds", {65'535, 33}},
        {"a side longer than a reduced row holds", {65'536, 33}},
        {"all the planes hold, in one row", {2'097'152, 1}},
        {"a side longer than a reduced row holds, within the planes", {65'536, 1}},
        {"the planes full, with a side longer than a reduced row holds", {65'536, 32}},
        {"alpha laid on white before the means", {2100, 1001, png_rgba}},
        {"grey", {3001, 2001, png_grey}},
        // Its passes each cover the whole picture, which is kept whole
        // before it is reduced.
        {"interlaced, alpha laid on white before the means", {2049, 1025, png_rgba, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngLayout& layout = c.layout;
        const Bytes file = png_of(layout);
        const LargeReason reason = size_reason(layout.width, layout.height);
        const PictureFacts facts = header_look(file);
        EXPECT_EQ(facts.large, reason);
        if (reason != LargeReason::none) {
            EXPECT_EQ(load_from_memory(file).refusal, PictureRefusal::too_large);
            continue;
        }
        const int k = block_side_for(layout.width, layout.height);
        const std::int64_t width = ceil_div(layout.width, k);
        const std::int64_t height = ceil_div(layout.height, k);
        ASSERT_EQ(load_from_memory(file).refusal, PictureRefusal::none);
        ASSERT_EQ(planes().width, width);
        ASSERT_EQ(planes().height, height);
        EXPECT_EQ(facts.reduction, k);
        EXPECT_EQ(facts.scale_eighths, eighths_in_full);
        EXPECT_EQ(facts.loaded_width, width);
        EXPECT_EQ(facts.loaded_height, height);
        const Drawing seen = [&](std::int64_t x, std::int64_t y) { return png_seen(layout, x, y); };
        expect_planes_at(edges_and_inside(width, height), [&](std::int64_t i, std::int64_t j) {
            return block_mean(seen, layout.width, layout.height, k, i, j);
        });
    }
}

// ---------------------------------------------------------------- JPEG scales

#if defined(CGREEL_HAVE_DECODERS)
struct Picture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Rgb> pixels;  // top row first
    Rgb at(std::int64_t x, std::int64_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// TurboJPEG, given the size that eighths/8 makes of the picture, decodes it
// at that scale.
Picture turbojpeg_at(const Bytes& file, int eighths) {
    const tjhandle handle = tjInitDecompress();
    const auto size = static_cast<unsigned long>(file.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    Picture picture;
    if (tjDecompressHeader3(handle, file.data(), size, &width, &height, &subsampling, &colourspace) == 0) {
        picture.width = at_eighths(width, eighths);
        picture.height = at_eighths(height, eighths);
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(picture.width * picture.height * 3));
        if (tjDecompress2(handle, file.data(), size, samples.data(), static_cast<int>(picture.width), 0,
                          static_cast<int>(picture.height), TJPF_RGB, 0) == 0) {
            for (std::size_t i = 0; i < samples.size(); i += 3) {
                picture.pixels.push_back({samples[i], samples[i + 1], samples[i + 2]});
            }
        }
    }
    tjDestroy(handle);
    return picture;
}

// EXIF's 6: the stored picture turned a quarter clockwise.
Picture as_shown(const Picture& stored, int orientation) {
    if (orientation == 1) return stored;
    Picture shown{stored.height, stored.width, {}};
    for (std::int64_t y = 0; y < shown.height; ++y) {
        for (std::int64_t x = 0; x < shown.width; ++x) shown.pixels.push_back(stored.at(y, stored.height - 1 - x));
    }
    return shown;
}

Picture reduced(const Picture& picture, int k) {
    if (k == 1) return picture;
    Picture out{ceil_div(picture.width, k), ceil_div(picture.height, k), {}};
    const Drawing at = [&](std::int64_t x, std::int64_t y) { return picture.at(x, y); };
    for (std::int64_t j = 0; j < out.height; ++j) {
        for (std::int64_t i = 0; i < out.width; ++i) {
            out.pixels.push_back(block_mean(at, picture.width, picture.height, k, i, j));
        }
    }
    return out;
}

// Each JPEG is decoded at the most eighths at which it fits the planes, as
// TurboJPEG decodes it at that scale; when not even an eighth fits, the
// eighth is turned as shown and then reduced by block means.
TEST(LargePicture, JpegIsDecodedAtTheMostEighthsThatFit) {
    const JpegLayout cases[] = {
        {3000, 1000},
        {4032, 3024},
        {65'500, 33},
        {12'000, 12'000},
        // Its eighth has an odd number of rows, which turned become the
        // columns: blocks counted from the left of the picture as shown take
        // other pixels than blocks counted on the stored rows.
        {12'000, 12'008, 6},
    };
    for (const JpegLayout& layout : cases) {
        SCOPED_TRACE(::testing::Message() << layout.width << " x " << layout.height << ", orientation "
                                          << layout.orientation);
        const Bytes file = jpeg_of(layout);
        const int eighths = eighths_for(layout.width, layout.height);
        const Picture decoded = turbojpeg_at(file, eighths);
        ASSERT_EQ(decoded.pixels.size(), static_cast<std::size_t>(decoded.width * decoded.height));
        const Picture shown = as_shown(decoded, layout.orientation);
        const int k = block_side_for(shown.width, shown.height);
        const Picture expected = reduced(shown, k);

        const PictureFacts facts = header_look(file);
        EXPECT_EQ(facts.scale_eighths, eighths);
        EXPECT_EQ(facts.reduction, k);
        EXPECT_EQ(facts.loaded_width, expected.width);
        EXPECT_EQ(facts.loaded_height, expected.height);
        ASSERT_EQ(load_from_memory(file).refusal, PictureRefusal::none);
        ASSERT_EQ(planes().width, expected.width);
        ASSERT_EQ(planes().height, expected.height);
        std::vector<Position> every;
        for (std::int64_t y = 0; y < expected.height; ++y) {
            for (std::int64_t x = 0; x < expected.width; ++x) every.push_back({x, y});
        }
        expect_planes_at(every, [&](std::int64_t x, std::int64_t y) { return expected.at(x, y); });
    }
}
#endif

// ---------------------------------------------------------------- too large

struct Sampling {
    int horizontal;
    int vertical;
};

const std::vector<Sampling> sampled_444 = {{1, 1}, {1, 1}, {1, 1}};
const std::vector<Sampling> sampled_420 = {{2, 2}, {1, 1}, {1, 1}};

// What a file of several scans keeps until its last, each component's
// blocks rounded up to whole units of its sampling, or not.
std::int64_t coefficient_bytes(std::int64_t width, std::int64_t height, const std::vector<Sampling>& components,
                               bool rounded) {
    int widest = 1;
    int tallest = 1;
    for (const Sampling& s : components) {
        widest = std::max(widest, s.horizontal);
        tallest = std::max(tallest, s.vertical);
    }
    const auto round_up = [rounded](std::int64_t value, int unit) {
        return rounded ? ceil_div(value, unit) * unit : value;
    };
    std::int64_t bytes = 0;
    for (const Sampling& s : components) {
        const std::int64_t across = ceil_div(width * s.horizontal, 8 * widest);
        const std::int64_t down = ceil_div(height * s.vertical, 8 * tallest);
        bytes += round_up(across, s.horizontal) * round_up(down, s.vertical) * 64 * 2;
    }
    return bytes;
}

enum class Scans { progressive, one_component_each, interleaved };

// SOI, a frame header and the first scan's header: all a decoder reads
// before it knows how the picture is coded, and none of its tables.
Bytes jpeg_headers(std::int64_t width, std::int64_t height, const std::vector<Sampling>& components, Scans scans) {
    const auto count = static_cast<std::uint8_t>(components.size());
    const std::uint8_t frame = scans == Scans::progressive ? 0xC2 : 0xC0;
    Bytes out = {0xFF, 0xD8, 0xFF, frame, 0, static_cast<std::uint8_t>(8 + 3 * count), 8,
                 static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                 static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), count};
    for (std::uint8_t id = 1; id <= count; ++id) {
        const Sampling& s = components[id - 1u];
        out.insert(out.end(), {id, static_cast<std::uint8_t>(s.horizontal << 4 | s.vertical), 0});
    }
    const std::uint8_t in_scan = scans == Scans::one_component_each ? 1 : count;
    out.insert(out.end(), {0xFF, 0xDA, 0, static_cast<std::uint8_t>(6 + 2 * in_scan), in_scan});
    for (std::uint8_t id = 1; id <= in_scan; ++id) out.insert(out.end(), {id, 0});
    out.insert(out.end(), {0, static_cast<std::uint8_t>(scans == Scans::progressive ? 0 : 63), 0});
    return out;
}

// A JPEG of several scans keeps every coefficient until its last, and is too
// large past 256 MiB of them; one of a single scan is not limited so.
TEST(LargePicture, JpegsOfSeveralScansAreLimitedByTheirCoefficients) {
    struct Case {
        const char* name;
        std::int64_t width;
        std::int64_t height;
        const std::vector<Sampling>& sampling;
        Scans scans;
    };
    const Case cases[] = {
        {"progressive, 256 bytes under", 10'168, 4'400, sampled_444, Scans::progressive},
        {"progressive, a row of blocks over", 10'168, 4'401, sampled_444, Scans::progressive},
        {"progressive 4:2:0, under", 9'153, 9'744, sampled_420, Scans::progressive},
        {"progressive 4:2:0, over once blocks are whole units", 9'153, 9'745, sampled_420, Scans::progressive},
        {"a scan for each component, under", 10'168, 4'400, sampled_444, Scans::one_component_each},
        {"a scan for each component, over", 10'168, 4'401, sampled_444, Scans::one_component_each},
        {"one scan, over", 10'168, 4'401, sampled_444, Scans::interleaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t bytes = coefficient_bytes(c.width, c.height, c.sampling, true);
        const bool over = c.scans != Scans::interleaved && bytes > coefficient_limit;
        const Bytes file = jpeg_headers(c.width, c.height, c.sampling, c.scans);
        EXPECT_EQ(header_look(file).large, over ? LargeReason::coefficients : LargeReason::none) << bytes;
        const PictureRefusal refusal = load_from_memory(file).refusal;
        if (over) {
            EXPECT_EQ(refusal, PictureRefusal::too_large) << bytes;
        } else {
            EXPECT_NE(refusal, PictureRefusal::too_large) << bytes;
        }
    }
    // The rounding is what takes the 4:2:0 picture over.
    EXPECT_LE(coefficient_bytes(9'153, 9'745, sampled_420, false), coefficient_limit);
}

// The largest pictures that load beside the smallest refused: by their pixels
// for both, by a side that libjpeg calls damaged, and by the pixels of an
// interlaced PNG, which is kept whole.
TEST(LargePicture, TheLargestThatLoadAndTheSmallestRefused) {
    constexpr std::uint32_t side = 16'384;  // squared, all the pixels read
    constexpr std::uint32_t whole_side = 8'192;  // squared, all an interlaced PNG may have
    const PngLayout grey{side, side, png_grey};
    const PngLayout grey_over{side, side + 1, png_grey};
    struct Case {
        const char* name;
        Bytes file;
        PictureRefusal refusal;
        LargeReason large;
        std::int64_t loaded_width = 0;  // of what loads
        std::int64_t loaded_height = 0;
        const PngLayout* drawn = nullptr;  // whose pixels are checked
    };
    const int k = block_side_for(side, side);
    const std::int64_t reduced_png = ceil_div(side, k);
    const std::int64_t eighth = at_eighths(side, 1);
    const std::int64_t reduced_jpeg = ceil_div(eighth, block_side_for(eighth, eighth));
    const int widest_eighths = eighths_for(65'500, 33);
    const Case cases[] = {
        {"PNG of all the pixels", png_of(grey), PictureRefusal::none, LargeReason::none, reduced_png, reduced_png,
         &grey},
        {"PNG of a row more", png_headers(grey_over), PictureRefusal::too_large, LargeReason::pixels},
        {"JPEG of all the pixels", jpeg_of({side, side}), PictureRefusal::none, LargeReason::none, reduced_jpeg,
         reduced_jpeg},
        {"JPEG of a row more", jpeg_head({side, side + 1}), PictureRefusal::too_large, LargeReason::pixels},
        {"the widest JPEG", jpeg_of({65'500, 33}), PictureRefusal::none, LargeReason::none,
         at_eighths(65'500, widest_eighths), at_eighths(33, widest_eighths)},
        {"a JPEG a pixel wider", jpeg_head({65'501, 33}), PictureRefusal::undecodable, LargeReason::none},
        {"the largest interlaced PNG", png_headers({whole_side, whole_side, png_rgb, true}),
         PictureRefusal::undecodable, LargeReason::none},
        {"an interlaced PNG of a row more", png_headers({whole_side, whole_side + 1, png_rgb, true}),
         PictureRefusal::too_large, LargeReason::interlaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(header_look(c.file).large, c.large);
        ASSERT_EQ(load_from_memory(c.file).refusal, c.refusal);
        if (c.refusal != PictureRefusal::none) continue;
        EXPECT_EQ(planes().width, c.loaded_width);
        EXPECT_EQ(planes().height, c.loaded_height);
        if (c.drawn == nullptr) continue;
        const Drawing seen = [&](std::int64_t x, std::int64_t y) { return png_seen(*c.drawn, x, y); };
        expect_planes_at(edges_and_inside(c.loaded_width, c.loaded_height), [&](std::int64_t i, std::int64_t j) {
            return block_mean(seen, c.drawn->width, c.drawn->height, k, i, j);
        });
    }
}

// ---------------------------------------------------------------- memory

#if defined(__linux__)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr long memory_limit_kib = 64 * 1024;

Sink into(std::ofstream& out) {
    return [&out](const std::uint8_t* bytes, std::size_t count) {
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    };
}

struct MeasuredRun {
    int exit_status = -1;
    long peak_kib = -1;
};

// The tool is the only child of a process of its own, whose RUSAGE_CHILDREN
// is then the tool's alone: this process's would be the largest of every
// child any test started.
MeasuredRun run_measured(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t middle = fork();
    if (middle == 0) {
        close(ends[0]);
        MeasuredRun run;
        try {
            run.exit_status = cgreel::testing::run_tool(dir, arguments).exit_status;
        } catch (...) {
            _exit(1);
        }
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        run.peak_kib = usage.ru_maxrss;
        _exit(write(ends[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    close(ends[1]);
    MeasuredRun run;
    if (middle < 0 || read(ends[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = {};
    close(ends[0]);
    int status = 0;
    if (middle > 0) waitpid(middle, &status, 0);
    return run;
}

// A child's peak counts the pages it shares with this process until it
// starts the tool.
long own_resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A run of the tool on the picture write_picture makes, as name beside the
// script.
void expect_run_within_memory(const std::string& name, const std::function<void(const Sink&)>& write_picture) {
    if (sanitized) GTEST_SKIP() << "a sanitizer's shadow memory is no part of the tool's own";
    const cgreel::testing::ScratchDir dir;
    {
        std::ofstream out(dir / name, std::ios::binary);
        write_picture(into(out));
    }
    cgreel::testing::write_file(dir / "s.txt", name + "\n#save a.pics 30 pics\n");
    const long own = own_resident_kib();
    if (own >= memory_limit_kib) {
        GTEST_SKIP() << "this process holds " << own << " KiB, which a child holds too until it starts the tool: "
                     << "run the test on its own";
    }
    const MeasuredRun run = run_measured(dir.path(), {"s.txt"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_GT(run.peak_kib, 0);
    EXPECT_LE(run.peak_kib, memory_limit_kib) << "KiB at the run's peak";
    std::printf("peak resident size of the run: %ld KiB (this process held %ld KiB when it started it)\n",
                run.peak_kib, own);
}
#endif

// A run keeps one row of a PNG and one row of blocks, never the picture.
TEST(LargePicture, ARunOnA100MegapixelPngStaysWithin64MiB) {
#if defined(__linux__)
    expect_run_within_memory("big.png", [](const Sink& sink) { write_png({10'000, 10'000}, sink); });
#else
    GTEST_SKIP() << "a child's peak resident size is read through getrusage, on Linux";
#endif
}

TEST(LargePicture, ARunOnA12000By9000JpegStaysWithin64MiB) {
#if defined(__linux__)
    expect_run_within_memory("big.jpg", [](const Sink& sink) { write_jpeg({12'000, 9'000}, sink); });
#else
    GTEST_SKIP() << "a child's peak resident size is read through getrusage, on Linux";
#endif
}

}  // namespace
