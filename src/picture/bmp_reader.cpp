// Reading BMP files into the working colour planes.
//
// File header (14 bytes) and the information header fields taken from it:
//
//   offset size field
//        0    2 "BM"
//       10    4 pixel data offset (held signed, as the palette count uses it)
//       14    4 information header size, 40 or more
//       18    4 width, signed, at least 1
//       22    4 height, signed; negative: rows stored top row first
//       28    2 bits per pixel: 4, 8 or 24
//       30    4 compression: 0 none, 1 RLE8, 2 RLE4
//
// then the rest of a longer information header, (offset - 14 - header size)
// / 4 palette entries of blue, green, red, reserved for 4- and 8-bit files,
// and the pixel rows, each padded to a multiple of four bytes.
//
// RLE pairs (count, value): count > 0 is a run of count pixels (RLE4: two
// alternating pixels, high nibble first); count 0 is an escape:
//   0 0        end of line
//   0 1        end of bitmap
//   0 2 dx dy  move right dx and up dy rows
//   0 n ...    n literal pixels, their bytes padded to an even count
#include <bit>
#include <cstring>

#include "cgreel/little_endian.hpp"
#include "picture/bgr_split.hpp"
#include "picture/bmp_file.hpp"

namespace cgreel::picture {
namespace {

constexpr std::uint32_t compression_none = 0;
constexpr std::uint32_t compression_rle8 = 1;
constexpr std::uint32_t compression_rle4 = 2;

constexpr std::uint8_t rle_end_of_line = 0;
constexpr std::uint8_t rle_end_of_bitmap = 1;
constexpr std::uint8_t rle_delta = 2;

constexpr int palette_entry_bytes = 4;

// What a byte past the end of the file reads as. In 4-bit data the left
// pixel of a missing byte is index 0 and the right one index 15.
constexpr std::uint8_t missing_byte = 0xFF;
constexpr std::uint8_t missing_nibble_pair = 0x0F;

struct BmpHeader {
    std::int32_t data_offset;
    std::uint32_t info_size;
    std::int32_t width;
    std::int32_t rows;
    bool top_down;
    int bits;
    std::uint32_t compression;
};

// What one decode works on.
struct Decode {
    BmpReader& reader;
    platform::ByteSource& source;
    ColorPlanes& planes;
    BmpHeader header;
};

bool compression_allowed(const BmpHeader& header) {
    switch (header.compression) {
    case compression_none: return true;
    case compression_rle8: return header.bits == 8 && !header.top_down;
    case compression_rle4: return header.bits == 4 && !header.top_down;
    default: return false;
    }
}

BmpRefusal parse_header(const std::uint8_t* bytes, std::size_t got, BmpHeader& header) {
    if (got < static_cast<std::size_t>(bmp_header_bytes)) return BmpRefusal::short_header;
    if (bytes[0] != 'B' || bytes[1] != 'M') return BmpRefusal::not_bmp;
    header.data_offset = s32_at(bytes + 10);
    header.info_size = u32_at(bytes + 14);
    if (header.info_size < static_cast<std::uint32_t>(bmp_info_header_bytes)) {
        return BmpRefusal::short_info_header;
    }
    header.width = s32_at(bytes + 18);
    std::int32_t height = s32_at(bytes + 22);
    if (header.width <= 0 || height == 0) return BmpRefusal::bad_dimensions;
    // -2147483648 has no negation in 32 bits.
    std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (rows > max_picture_pixels / header.width) return BmpRefusal::too_large;
    header.rows = static_cast<std::int32_t>(rows);
    header.top_down = height < 0;
    header.bits = u16_at(bytes + 28);
    if (header.bits != 4 && header.bits != 8 && header.bits != 24) {
        return BmpRefusal::unsupported_depth;
    }
    header.compression = u32_at(bytes + 30);
    if (!compression_allowed(header)) return BmpRefusal::unsupported_compression;
    return BmpRefusal::none;
}

// count bytes of the stream, those past its end reading as fill; valid until
// the next read.
const std::uint8_t* take_bytes(Decode& d, std::size_t count, std::uint8_t fill) {
    if (platform::fill_source(d.source) >= count) {
        const std::uint8_t* bytes = platform::source_bytes(d.source);
        platform::consume_source(d.source, count);
        return bytes;
    }
    std::size_t got = platform::read_source(d.source, d.reader.row_bytes, count);
    std::memset(d.reader.row_bytes + got, fill, count - got);
    return d.reader.row_bytes;
}

// The next stream byte, or -1 after the end.
int next_byte(platform::ByteSource& source) {
    if (platform::fill_source(source) == 0) return -1;
    int value = *platform::source_bytes(source);
    platform::consume_source(source, 1);
    return value;
}

// Returns the stream position after the palette.
std::int64_t read_palette(Decode& d) {
    const BmpHeader& header = d.header;
    Palette& palette = d.reader.palette;
    std::int64_t position = bmp_file_header_bytes + static_cast<std::int64_t>(header.info_size);
    if (header.bits == 24) return position;
    std::int64_t entries =
        (static_cast<std::int64_t>(header.data_offset) - position) / palette_entry_bytes;
    std::int64_t kept = entries < palette_capacity ? entries : palette_capacity;
    d.reader.palette_entries = kept > 0 ? static_cast<std::int32_t>(kept) : 0;
    for (std::int64_t i = 0; i < kept; ++i) {
        const std::uint8_t* entry = take_bytes(d, palette_entry_bytes, missing_byte);
        palette.blue[i] = entry[0];
        palette.green[i] = entry[1];
        palette.red[i] = entry[2];
    }
    if (entries > kept) {
        platform::skip_source(d.source, static_cast<std::size_t>((entries - kept) * palette_entry_bytes));
    }
    return entries > 0 ? position + entries * palette_entry_bytes : position;
}

void skip_to_pixel_data(Decode& d, std::int64_t position) {
    if (d.header.data_offset > position) {
        platform::skip_source(d.source, static_cast<std::size_t>(d.header.data_offset - position));
    }
}

void put_index(ColorPlanes& planes, const Palette& palette, std::size_t pixel, unsigned index) {
    planes.red[pixel] = palette.red[index];
    planes.green[pixel] = palette.green[index];
    planes.blue[pixel] = palette.blue[index];
}

// Eight BGR pixels are three little-endian words, and each plane's eight
// bytes are moved out of them by shifts and masks into one word stored at
// once: byte stores into three planes, not the reading, would bound the row
// loops. Sixteen such groups go through local arrays, which vectorises at
// -O2 as well.
constexpr std::int32_t group_pixels = 8;
constexpr int groups_per_block = 16;
constexpr std::int32_t block_pixels = group_pixels * groups_per_block;
constexpr int word_bytes = 8;
constexpr bool words_are_little_endian = std::endian::native == std::endian::little;

std::uint64_t word_at(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Byte from of the word as byte to, all other bytes 0.
constexpr std::uint64_t moved(std::uint64_t word, int from, int to) {
    const std::uint64_t shifted = to >= from ? word << (8 * (to - from)) : word >> (8 * (from - to));
    return shifted & std::uint64_t{0xFF} << (8 * to);
}

// Pixel k's byte of a plane is byte 3k + plane of the three words.
void put_bgr_block(ColorPlanes& planes, const std::uint8_t* bytes, std::size_t first) {
    std::uint64_t blue[groups_per_block];
    std::uint64_t green[groups_per_block];
    std::uint64_t red[groups_per_block];
    for (int g = 0; g < groups_per_block; ++g) {
        const std::uint8_t* group = bytes + bytes_per_bgr_pixel * group_pixels * g;
        const std::uint64_t w0 = word_at(group);
        const std::uint64_t w1 = word_at(group + word_bytes);
        const std::uint64_t w2 = word_at(group + 2 * word_bytes);
        blue[g] = moved(w0, 0, 0) | moved(w0, 3, 1) | moved(w0, 6, 2) | moved(w1, 1, 3) | moved(w1, 4, 4) |
                  moved(w1, 7, 5) | moved(w2, 2, 6) | moved(w2, 5, 7);
        green[g] = moved(w0, 1, 0) | moved(w0, 4, 1) | moved(w0, 7, 2) | moved(w1, 2, 3) | moved(w1, 5, 4) |
                   moved(w2, 0, 5) | moved(w2, 3, 6) | moved(w2, 6, 7);
        red[g] = moved(w0, 2, 0) | moved(w0, 5, 1) | moved(w1, 0, 2) | moved(w1, 3, 3) | moved(w1, 6, 4) |
                 moved(w2, 1, 5) | moved(w2, 4, 6) | moved(w2, 7, 7);
    }
    std::memcpy(planes.blue + first, blue, sizeof blue);
    std::memcpy(planes.green + first, green, sizeof green);
    std::memcpy(planes.red + first, red, sizeof red);
}

void put_bgr_row(ColorPlanes& planes, const std::uint8_t* bytes, std::size_t first, std::int32_t width) {
    std::int32_t x = split_bgr_shuffled(bytes, width, planes.blue + first, planes.green + first, planes.red + first);
    if constexpr (words_are_little_endian) {
        for (; x + block_pixels <= width; x += block_pixels) {
            put_bgr_block(planes, bytes + bytes_per_bgr_pixel * x, first + static_cast<std::size_t>(x));
        }
    }
    for (; x < width; ++x) {
        const std::size_t pixel = first + static_cast<std::size_t>(x);
        planes.blue[pixel] = bytes[3 * x];
        planes.green[pixel] = bytes[3 * x + 1];
        planes.red[pixel] = bytes[3 * x + 2];
    }
}

void put_index_row(ColorPlanes& planes, const Palette& palette, const std::uint8_t* indices, std::size_t first,
                   std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x) put_index(planes, palette, first + static_cast<std::size_t>(x), indices[x]);
}

// Splits each byte into its two pixels' indices, left one first.
void unpack_nibbles(const std::uint8_t* bytes, std::int32_t width, std::uint8_t* indices) {
    for (std::int32_t x = 0; x < width; ++x) {
        unsigned pair = bytes[x / 2];
        indices[x] = static_cast<std::uint8_t>(x % 2 == 0 ? pair >> 4 : pair & 0x0F);
    }
}

std::size_t stored_bytes(int bits, std::int32_t pixels) {
    std::size_t count = static_cast<std::size_t>(pixels);
    switch (bits) {
    case 4: return (count + 1) / 2;
    case 8: return count;
    default: return bytes_per_bgr_pixel * count;
    }
}

void note_highest_index(BmpReader& reader, int index) {
    if (index > reader.highest_index) reader.highest_index = index;
}

// Only a palette shorter than the depth allows can be passed.
void note_indices(BmpReader& reader, int bits, const std::uint8_t* indices, std::int32_t pixels) {
    if (reader.palette_entries >= 1 << bits) return;
    std::uint8_t highest = 0;
    for (std::int32_t x = 0; x < pixels; ++x) highest = indices[x] > highest ? indices[x] : highest;
    note_highest_index(reader, highest);
}

void put_pixels(Decode& d, const std::uint8_t* bytes, std::size_t first, std::int32_t pixels) {
    switch (d.header.bits) {
    case 4:
        unpack_nibbles(bytes, pixels, d.reader.nibble_indices);
        note_indices(d.reader, 4, d.reader.nibble_indices, pixels);
        put_index_row(d.planes, d.reader.palette, d.reader.nibble_indices, first, pixels);
        break;
    case 8:
        note_indices(d.reader, 8, bytes, pixels);
        put_index_row(d.planes, d.reader.palette, bytes, first, pixels);
        break;
    default: put_bgr_row(d.planes, bytes, first, pixels); break;
    }
}

void read_plain_rows(Decode& d) {
    const BmpHeader& header = d.header;
    const std::size_t pad_bytes = (4 - stored_bytes(header.bits, header.width) % 4) % 4;
    const std::uint8_t fill = header.bits == 4 ? missing_nibble_pair : missing_byte;
    for (std::int32_t stored = 0; stored < header.rows; ++stored) {
        std::int32_t row = header.top_down ? stored : header.rows - 1 - stored;
        std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(header.width);
        for (std::int32_t x = 0; x < header.width; x += piece_pixels) {
            std::int32_t pixels = header.width - x < piece_pixels ? header.width - x : piece_pixels;
            const std::uint8_t* bytes = take_bytes(d, stored_bytes(header.bits, pixels), fill);
            put_pixels(d, bytes, first + static_cast<std::size_t>(x), pixels);
        }
        platform::skip_source(d.source, pad_bytes);
    }
}

// Where an RLE stream stands: x may reach the width (pixels there are
// dropped), y counts stored rows from the bottom one.
struct RleCursor {
    std::int32_t x;
    std::int32_t y;
};

void put_rle_pixel(Decode& d, RleCursor& cursor, unsigned index) {
    const BmpHeader& header = d.header;
    if (cursor.x < header.width) {
        std::size_t row = static_cast<std::size_t>(header.rows - 1 - cursor.y);
        put_index(d.planes, d.reader.palette,
                  row * static_cast<std::size_t>(header.width) + static_cast<std::size_t>(cursor.x), index);
        note_highest_index(d.reader, static_cast<int>(index));
        ++cursor.x;
    }
}

unsigned rle_pixel_of(int value, int position, bool nibbles) {
    if (!nibbles) return static_cast<unsigned>(value);
    return position % 2 == 0 ? static_cast<unsigned>(value) >> 4 : static_cast<unsigned>(value) & 0x0F;
}

void put_rle_run(Decode& d, RleCursor& cursor, int count, int value, bool nibbles) {
    for (int k = 0; k < count; ++k) put_rle_pixel(d, cursor, rle_pixel_of(value, k, nibbles));
}

// False when the stream ends inside the literal.
bool put_rle_literal(Decode& d, RleCursor& cursor, int count, bool nibbles) {
    int stored_bytes = nibbles ? (count + 1) / 2 : count;
    int value = 0;
    for (int k = 0; k < count; ++k) {
        if (!nibbles || k % 2 == 0) value = next_byte(d.source);
        if (value < 0) return false;
        put_rle_pixel(d, cursor, rle_pixel_of(value, k, nibbles));
    }
    return stored_bytes % 2 == 0 || next_byte(d.source) >= 0;
}

void move_rle_cursor(const BmpHeader& header, RleCursor& cursor, int dx, int dy) {
    cursor.x = cursor.x + dx < header.width ? cursor.x + dx : header.width;
    cursor.y = cursor.y + dy < header.rows ? cursor.y + dy : header.rows;
}

void fill_with_index_zero(Decode& d) {
    note_highest_index(d.reader, 0);
    std::size_t pixels = static_cast<std::size_t>(d.header.width) * static_cast<std::size_t>(d.header.rows);
    std::memset(d.planes.red, d.reader.palette.red[0], pixels);
    std::memset(d.planes.green, d.reader.palette.green[0], pixels);
    std::memset(d.planes.blue, d.reader.palette.blue[0], pixels);
}

// Pixels the stream never reaches keep index 0; once past the top row
// nothing more can land in the picture, so decoding stops there.
void read_rle_rows(Decode& d) {
    const BmpHeader& header = d.header;
    platform::ByteSource& source = d.source;
    fill_with_index_zero(d);
    const bool nibbles = header.bits == 4;
    RleCursor cursor{0, 0};
    while (cursor.y < header.rows) {
        int count = next_byte(source);
        int value = next_byte(source);
        if (value < 0) return;
        if (count > 0) {
            put_rle_run(d, cursor, count, value, nibbles);
            continue;
        }
        if (value == rle_end_of_line) {
            cursor.x = 0;
            ++cursor.y;
        } else if (value == rle_end_of_bitmap) {
            return;
        } else if (value == rle_delta) {
            int dx = next_byte(source);
            int dy = next_byte(source);
            if (dy < 0) return;
            move_rle_cursor(header, cursor, dx, dy);
        } else if (!put_rle_literal(d, cursor, value, nibbles)) {
            return;
        }
    }
}

// A header that ends past the end of the file is as short as a file below
// 54 bytes; without this, a size of 4 GB would be skipped byte by byte.
bool header_passes_end(const Decode& d) {
    return d.source.length != platform::unknown_length &&
           bmp_file_header_bytes + std::uint64_t{d.header.info_size} > d.source.length;
}

BmpRefusal decode_bmp(Decode& d) {
    std::size_t got = platform::read_source(d.source, d.reader.header_bytes, bmp_header_bytes);
    BmpRefusal refusal = parse_header(d.reader.header_bytes, got, d.header);
    if (refusal != BmpRefusal::none) return refusal;
    if (header_passes_end(d)) return BmpRefusal::short_header;
    platform::skip_source(d.source, d.header.info_size - bmp_info_header_bytes);
    skip_to_pixel_data(d, read_palette(d));
    if (d.header.compression == compression_none) {
        read_plain_rows(d);
    } else {
        read_rle_rows(d);
    }
    return BmpRefusal::none;
}

}  // namespace

BmpRefusal read_bmp(BmpReader& reader, platform::ByteSource& source, ColorPlanes& planes) {
    reader.palette_entries = 0;
    reader.highest_index = -1;
    Decode d{reader, source, planes, BmpHeader{}};
    const BmpRefusal refusal = decode_bmp(d);
    // Bytes that could not be read are not a picture, however the rest looks.
    if (platform::source_failed(source)) return BmpRefusal::read_failed;
    if (refusal != BmpRefusal::none) return refusal;
    planes.width = d.header.width;
    planes.height = d.header.rows;
    return BmpRefusal::none;
}

BmpRefusal load_bmp(BmpReader& reader, platform::FileLayer& files, ColorPlanes& planes, const char* path) {
    platform::FileStatus status;
    if (!platform::open_file_source(reader.file_source, files, path, status)) return BmpRefusal::cannot_open;
    reader.file_identity = status.identity;
    const BmpRefusal refusal = read_bmp(reader, reader.file_source, planes);
    platform::close_source(reader.file_source);
    return refusal;
}

}  // namespace cgreel::picture
