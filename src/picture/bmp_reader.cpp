// Reading BMP files into the working colour planes.
//
// File header (14 bytes) and the information header fields taken from it:
//
//   offset size field
//        0    2 "BM"
//       10    4 pixel data offset (held signed, as the palette count uses it)
//       14    4 information header size: 12 (OS/2 1.x), or 40 or more
//       18    4 width, signed, at least 1
//       22    4 height, signed; negative: rows stored top row first
//       28    2 bits per pixel: 1, 2, 4, 8, 16, 24 or 32
//       30    4 compression: 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit
//                fields with alpha
//       54   16 red, green, blue and alpha masks of bit fields: inside a
//                header of 52 bytes or more (alpha from 56 on), else right
//                after the 40-byte header (alpha only for compression 6)
//
// An OS/2 1.x header of 12 bytes holds instead a 16-bit width at 18, height
// at 20 and bits per pixel (1, 4, 8 or 24) at 24, and its palette entries
// are three bytes, without the reserved one.
//
// Then the rest of a longer information header, (offset - 14 - header size)
// / 4 palette entries of blue, green, red, reserved for files of 8 bits or
// fewer, and the pixel rows, each padded to a multiple of four bytes. Without
// bit fields, 16-bit pixels are 5-5-5 with the top bit unused and 32-bit
// pixels blue, green, red and an unused byte.
//
// RLE pairs (count, value): count > 0 is a run of count pixels (RLE4: two
// alternating pixels, high nibble first); count 0 is an escape:
//   0 0        end of line
//   0 1        end of bitmap
//   0 2 dx dy  move right dx and up dy rows
//   0 n ...    n literal pixels, their bytes padded to an even count
#include <algorithm>
#include <bit>
#include <cstring>

#include "common/little_endian.hpp"
#include "picture/bgr_split.hpp"
#include "picture/block_means.hpp"
#include "picture/decode_arena.hpp"
#include "picture/picture_reader.hpp"
#include "picture/picture_size.hpp"

namespace cgreel::picture {
namespace {

constexpr std::uint32_t compression_none = 0;
constexpr std::uint32_t compression_rle8 = 1;
constexpr std::uint32_t compression_rle4 = 2;
constexpr std::uint32_t compression_bit_fields = 3;
constexpr std::uint32_t compression_alpha_bit_fields = 6;

constexpr std::uint8_t rle_end_of_line = 0;
constexpr std::uint8_t rle_end_of_bitmap = 1;
constexpr std::uint8_t rle_delta = 2;

constexpr int os2_core_headers_end = bmp_file_header_bytes + os2_core_header_bytes;
// The first header whose own fields hold the alpha mask.
constexpr std::uint32_t alpha_mask_header_bytes = 56;
// The header size field and what comes before it.
constexpr int header_size_end = bmp_file_header_bytes + 4;

constexpr int palette_entry_bytes = 4;
constexpr int os2_palette_entry_bytes = 3;
constexpr std::size_t rgb_mask_bytes = 12;
constexpr std::size_t rgba_mask_bytes = 16;

// What a byte past the end of the file reads as. In 4-bit data the left
// pixel of a missing byte is index 0 and the right one index 15.
constexpr std::uint8_t missing_byte = 0xFF;
constexpr std::uint8_t missing_nibble_pair = 0x0F;

struct BmpHeader {
    std::int32_t data_offset;
    std::uint32_t info_size;
    bool os2_core;  // the 12-byte header
    std::int32_t width;
    std::int32_t stored_height;  // negative for rows stored top row first
    std::int32_t rows;
    bool top_down;
    int bits;
    std::uint32_t compression;
    LargeReason large = LargeReason::none;  // why it is too large to read
    int reduction = 1;                      // the side of the blocks it is reduced by
};

// A channel of a bit-field pixel: its bits are (pixel & mask) >> shift, of
// which top is the largest value.
struct ChannelMask {
    std::uint32_t mask;
    int shift;
    std::uint32_t top;
};

// Channels up to this many bits are scaled by table.
constexpr int max_table_bits = 12;
constexpr std::size_t scale_table_entries = std::size_t{1} << max_table_bits;
constexpr int red_channel = 0;
constexpr int green_channel = 1;
constexpr int blue_channel = 2;
constexpr int alpha_channel = 3;
constexpr int channel_count = 4;

struct PixelMasks {
    ChannelMask channel[channel_count];
    bool has_alpha;
    std::uint8_t scale[channel_count][scale_table_entries];
};

// One row of a picture that is reduced, which its pixels are decoded into
// as those of a picture within the planes are into the planes.
struct RowPlanes {
    std::uint8_t* red;
    std::uint8_t* green;
    std::uint8_t* blue;
};

// What one decode works on.
struct Decode {
    PictureReader& reader;
    platform::ByteSource& source;
    ColorPlanes& planes;
    PictureTarget target;
    BmpHeader header;
    PixelMasks masks;
    RowPlanes row;        // of a picture larger than the planes
    std::uint8_t* alpha;  // of the pixels decoded so far, or null
    bool alpha_seen;      // some pixel's alpha is not 0
    const std::uint8_t* means;  // of a picture larger than the planes, in the arena
};

// Where a decode puts its pixels, the planes or the row, reached through the
// decode itself: the compiler keeps the loops that put them into the planes
// as they were before rows were read.
struct IntoPlanes {
    static ColorPlanes& of(Decode& d) { return d.planes; }
};

struct IntoRow {
    static RowPlanes& of(Decode& d) { return d.row; }
};

bool rle_compressed(const BmpHeader& header) {
    return header.compression == compression_rle8 || header.compression == compression_rle4;
}

// An RLE picture's runs may move anywhere, so its indices are kept whole to
// be reduced, which only so many can be.
bool too_large_to_keep_whole(const BmpHeader& header) {
    return rle_compressed(header) &&
           static_cast<std::int64_t>(header.width) * header.rows > max_whole_reduced_pixels;
}

bool bit_fields(const BmpHeader& header) {
    return header.compression == compression_bit_fields || header.compression == compression_alpha_bit_fields;
}

bool compression_allowed(const BmpHeader& header) {
    switch (header.compression) {
    case compression_none: return true;
    case compression_rle8: return header.bits == 8 && !header.top_down;
    case compression_rle4: return header.bits == 4 && !header.top_down;
    case compression_bit_fields:
        return (header.bits == 16 || header.bits == 32) && header.info_size != os2_header_bytes;
    case compression_alpha_bit_fields: return header.bits == 16 || header.bits == 32;
    default: return false;
    }
}

bool depth_allowed(const BmpHeader& header) {
    switch (header.bits) {
    case 1:
    case 4:
    case 8:
    case 24: return true;
    case 2:
    case 16:
    case 32: return !header.os2_core;
    default: return false;
    }
}

// The headers' fields at their places for each header kind.
void take_header_fields(const std::uint8_t* bytes, BmpHeader& header) {
    if (header.os2_core) {
        header.width = u16_at(bytes + 18);
        header.stored_height = u16_at(bytes + 20);
        header.bits = u16_at(bytes + 24);
        header.compression = compression_none;
        return;
    }
    header.width = s32_at(bytes + 18);
    header.stored_height = s32_at(bytes + 22);
    header.bits = u16_at(bytes + 28);
    header.compression = u32_at(bytes + 30);
}

// The bytes are those of every header the file's header size asks for.
PictureRefusal parse_header(const std::uint8_t* bytes, BmpHeader& header) {
    if (!begins_as_bmp(bytes, bmp_header_bytes)) return PictureRefusal::not_bmp;
    header.data_offset = s32_at(bytes + 10);
    header.info_size = u32_at(bytes + 14);
    header.os2_core = header.info_size == os2_core_header_bytes;
    if (!header.os2_core && header.info_size < static_cast<std::uint32_t>(bmp_info_header_bytes)) {
        return PictureRefusal::short_info_header;
    }
    take_header_fields(bytes, header);
    const std::int32_t height = header.stored_height;
    if (header.width <= 0 || height == 0) return PictureRefusal::bad_dimensions;
    // -2147483648 has no negation in 32 bits.
    std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    header.large = too_large_to_read(header.width, rows);
    if (header.large != LargeReason::none) return PictureRefusal::too_large;
    header.rows = static_cast<std::int32_t>(rows);
    header.top_down = height < 0;
    if (!depth_allowed(header)) return PictureRefusal::unsupported_depth;
    if (!compression_allowed(header)) return PictureRefusal::unsupported_compression;
    if (too_large_to_keep_whole(header)) {
        header.large = LargeReason::rle;
        return PictureRefusal::too_large;
    }
    header.reduction = reduction_factor(header.width, header.rows);
    return PictureRefusal::none;
}

// count bytes of the stream, those past its end reading as fill; valid until
// the next read.
const std::uint8_t* take_bytes(Decode& d, std::size_t count, std::uint8_t fill) {
    if (platform::fill_source(d.source) >= count) {
        const std::uint8_t* bytes = platform::source_bytes(d.source);
        platform::consume_source(d.source, count);
        return bytes;
    }
    std::size_t got = platform::read_source(d.source, d.reader.decoder.row_bytes, count);
    std::memset(d.reader.decoder.row_bytes + got, fill, count - got);
    return d.reader.decoder.row_bytes;
}

// The next stream byte, or -1 after the end.
int next_byte(platform::ByteSource& source) {
    if (platform::fill_source(source) == 0) return -1;
    int value = *platform::source_bytes(source);
    platform::consume_source(source, 1);
    return value;
}

bool has_palette(const BmpHeader& header) { return header.bits <= 8; }

// From the stream position after the headers; returns the position after
// the palette.
std::int64_t read_palette(Decode& d, std::int64_t position) {
    const BmpHeader& header = d.header;
    Palette& palette = d.reader.palette.colours;
    if (!has_palette(header)) return position;
    const int entry_bytes = header.os2_core ? os2_palette_entry_bytes : palette_entry_bytes;
    std::int64_t entries = (static_cast<std::int64_t>(header.data_offset) - position) / entry_bytes;
    std::int64_t kept = entries < palette_capacity ? entries : palette_capacity;
    d.reader.palette.file_entries = kept > 0 ? static_cast<std::int32_t>(kept) : 0;
    for (std::int64_t i = 0; i < kept; ++i) {
        const std::uint8_t* entry = take_bytes(d, static_cast<std::size_t>(entry_bytes), missing_byte);
        palette.blue[i] = entry[0];
        palette.green[i] = entry[1];
        palette.red[i] = entry[2];
    }
    if (entries > kept) {
        platform::skip_source(d.source, static_cast<std::size_t>((entries - kept) * entry_bytes));
    }
    return entries > 0 ? position + entries * entry_bytes : position;
}

// Returns where the pixel data starts.
std::int64_t skip_to_pixel_data(Decode& d, std::int64_t position) {
    if (d.header.data_offset <= position) return position;
    platform::skip_source(d.source, static_cast<std::size_t>(d.header.data_offset - position));
    return d.header.data_offset;
}

template <typename Planes>
void put_index(Planes& out, const Palette& palette, std::size_t pixel, unsigned index) {
    out.red[pixel] = palette.red[index];
    out.green[pixel] = palette.green[index];
    out.blue[pixel] = palette.blue[index];
}

template <typename Into>
void put_bgr_row(Decode& d, const std::uint8_t* bytes, std::size_t first, std::int32_t width) {
    auto& out = Into::of(d);
    split_bgr(bytes, width, out.blue + first, out.green + first, out.red + first);
}

template <typename Planes>
void put_index_row(Planes& out, const Palette& palette, const std::uint8_t* indices, std::size_t first,
                   std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x) put_index(out, palette, first + static_cast<std::size_t>(x), indices[x]);
}

// Splits each byte into the indices of its pixels, the leftmost in its
// highest bits.
void unpack_indices(const std::uint8_t* bytes, std::int32_t width, int bits, std::uint8_t* indices) {
    const unsigned index_mask = (1u << bits) - 1;
    const int per_byte = 8 / bits;
    for (std::int32_t x = 0; x < width; ++x) {
        const int shift = 8 - bits * (1 + x % per_byte);
        indices[x] = static_cast<std::uint8_t>(bytes[x / per_byte] >> shift & index_mask);
    }
}

std::size_t stored_bytes(int bits, std::int32_t pixels) {
    return (static_cast<std::size_t>(pixels) * static_cast<std::size_t>(bits) + 7) / 8;
}

void note_highest_index(PictureReader& reader, int index) {
    if (index > reader.palette.highest_index) reader.palette.highest_index = index;
}

// Only a palette shorter than the depth allows can be passed.
void note_indices(PictureReader& reader, int bits, const std::uint8_t* indices, std::int32_t pixels) {
    if (reader.palette.file_entries >= 1 << bits) return;
    std::uint8_t highest = 0;
    for (std::int32_t x = 0; x < pixels; ++x) highest = indices[x] > highest ? indices[x] : highest;
    note_highest_index(reader, highest);
}

std::uint8_t scaled_channel(const PixelMasks& masks, int channel, std::uint32_t pixel) {
    const ChannelMask& c = masks.channel[channel];
    const std::uint32_t value = (pixel & c.mask) >> c.shift;
    // Channels of more than 12 bits are rare: told so, the compiler keeps
    // the table's path in the loop rather than the division's.
    if (c.top < scale_table_entries) [[likely]] return masks.scale[channel][value];
    return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + c.top / 2) / c.top);
}

template <typename Into>
void put_masked_row(Decode& d, const std::uint8_t* bytes, std::size_t first, std::int32_t pixels) {
    const PixelMasks& masks = d.masks;
    const bool wide = d.header.bits == 32;
    const int pixel_bytes = d.header.bits / 8;
    std::uint8_t alpha_seen = 0;
    for (std::int32_t x = 0; x < pixels; ++x) {
        const std::uint8_t* at = bytes + static_cast<std::ptrdiff_t>(x) * pixel_bytes;
        const std::uint32_t pixel = wide ? u32_at(at) : u16_at(at);
        const std::size_t k = first + static_cast<std::size_t>(x);
        Into::of(d).red[k] = scaled_channel(masks, red_channel, pixel);
        Into::of(d).green[k] = scaled_channel(masks, green_channel, pixel);
        Into::of(d).blue[k] = scaled_channel(masks, blue_channel, pixel);
        if (d.alpha != nullptr) {
            d.alpha[k] = scaled_channel(masks, alpha_channel, pixel);
            alpha_seen |= d.alpha[k];
        }
    }
    d.alpha_seen = d.alpha_seen || alpha_seen != 0;
}

template <typename Into>
void put_pixels(Decode& d, const std::uint8_t* bytes, std::size_t first, std::int32_t pixels) {
    const int bits = d.header.bits;
    switch (bits) {
    case 8:
        note_indices(d.reader, 8, bytes, pixels);
        put_index_row(Into::of(d), d.reader.palette.colours, bytes, first, pixels);
        break;
    case 1:
    case 2:
    case 4:
        unpack_indices(bytes, pixels, bits, d.reader.decoder.piece_indices);
        note_indices(d.reader, bits, d.reader.decoder.piece_indices, pixels);
        put_index_row(Into::of(d), d.reader.palette.colours, d.reader.decoder.piece_indices, first, pixels);
        break;
    case 24: put_bgr_row<Into>(d, bytes, first, pixels); break;
    default: put_masked_row<Into>(d, bytes, first, pixels); break;
    }
}

std::size_t padded_row_bytes(const BmpHeader& header) { return (stored_bytes(header.bits, header.width) + 3) / 4 * 4; }

// The next stored row, its padding passed over, from pixel first on.
template <typename Into>
void read_next_row(Decode& d, std::size_t first) {
    const BmpHeader& header = d.header;
    const std::uint8_t fill = header.bits == 4 ? missing_nibble_pair : missing_byte;
    for (std::int32_t x = 0; x < header.width; x += piece_pixels) {
        std::int32_t pixels = header.width - x < piece_pixels ? header.width - x : piece_pixels;
        const std::uint8_t* bytes = take_bytes(d, stored_bytes(header.bits, pixels), fill);
        put_pixels<Into>(d, bytes, first + static_cast<std::size_t>(x), pixels);
    }
    platform::skip_source(d.source, padded_row_bytes(header) - stored_bytes(header.bits, header.width));
}

// Rows counted from the top.
std::int32_t row_of_stored(const BmpHeader& header, std::int32_t stored) {
    return header.top_down ? stored : header.rows - 1 - stored;
}

void read_plain_rows(Decode& d) {
    const BmpHeader& header = d.header;
    for (std::int32_t stored = 0; stored < header.rows; ++stored) {
        const std::int32_t row = row_of_stored(header, stored);
        read_next_row<IntoPlanes>(d, static_cast<std::size_t>(row) * static_cast<std::size_t>(header.width));
    }
}

template <typename Planes>
void lay_on_white(Planes& out, const std::uint8_t* alpha, std::size_t pixels) {
    for (std::size_t k = 0; k < pixels; ++k) {
        const unsigned a = alpha[k];
        out.red[k] = on_white(out.red[k], a);
        out.green[k] = on_white(out.green[k], a);
        out.blue[k] = on_white(out.blue[k], a);
    }
}

// Some writers leave every alpha value 0: such a picture is shown as if it
// had no alpha.
void lay_alpha_on_white(Decode& d) {
    if (d.alpha == nullptr || !d.alpha_seen) return;
    lay_on_white(d.planes, d.alpha,
                 static_cast<std::size_t>(d.header.width) * static_cast<std::size_t>(d.header.rows));
}

// Where an RLE stream stands: x may reach the width (pixels there are
// dropped), y counts stored rows from the bottom one.
struct RleCursor {
    std::int32_t x;
    std::int32_t y;
};

// put(pixel, index) lays a pixel's index where it goes, pixel counted from
// the top left.
template <typename PutIndex>
void put_rle_pixel(Decode& d, RleCursor& cursor, unsigned index, PutIndex& put) {
    const BmpHeader& header = d.header;
    if (cursor.x < header.width) {
        std::size_t row = static_cast<std::size_t>(header.rows - 1 - cursor.y);
        put(row * static_cast<std::size_t>(header.width) + static_cast<std::size_t>(cursor.x), index);
        note_highest_index(d.reader, static_cast<int>(index));
        ++cursor.x;
    }
}

unsigned rle_pixel_of(int value, int position, bool nibbles) {
    if (!nibbles) return static_cast<unsigned>(value);
    return position % 2 == 0 ? static_cast<unsigned>(value) >> 4 : static_cast<unsigned>(value) & 0x0F;
}

template <typename PutIndex>
void put_rle_run(Decode& d, RleCursor& cursor, int count, int value, bool nibbles, PutIndex& put) {
    for (int k = 0; k < count; ++k) put_rle_pixel(d, cursor, rle_pixel_of(value, k, nibbles), put);
}

// False when the stream ends inside the literal.
template <typename PutIndex>
bool put_rle_literal(Decode& d, RleCursor& cursor, int count, bool nibbles, PutIndex& put) {
    int stored_bytes = nibbles ? (count + 1) / 2 : count;
    int value = 0;
    for (int k = 0; k < count; ++k) {
        if (!nibbles || k % 2 == 0) value = next_byte(d.source);
        if (value < 0) return false;
        put_rle_pixel(d, cursor, rle_pixel_of(value, k, nibbles), put);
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
    std::memset(d.planes.red, d.reader.palette.colours.red[0], pixels);
    std::memset(d.planes.green, d.reader.palette.colours.green[0], pixels);
    std::memset(d.planes.blue, d.reader.palette.colours.blue[0], pixels);
}

// Pixels the stream never reaches are left as they are, which is index 0;
// once past the top row nothing more can land in the picture, so decoding
// stops there.
template <typename PutIndex>
void read_rle_rows(Decode& d, PutIndex put) {
    const BmpHeader& header = d.header;
    platform::ByteSource& source = d.source;
    const bool nibbles = header.bits == 4;
    RleCursor cursor{0, 0};
    while (cursor.y < header.rows) {
        int count = next_byte(source);
        int value = next_byte(source);
        if (value < 0) return;
        if (count > 0) {
            put_rle_run(d, cursor, count, value, nibbles, put);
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
        } else if (!put_rle_literal(d, cursor, value, nibbles, put)) {
            return;
        }
    }
}

// A header that ends past the end of the file is as short as a file below
// 54 bytes; without this, a size of 4 GB would be skipped byte by byte.
bool header_passes_end(const platform::ByteSource& source, const BmpHeader& header) {
    return source.length != platform::unknown_length &&
           bmp_file_header_bytes + std::uint64_t{header.info_size} > source.length;
}

// The file header and as much of the information header as its size field
// says there is, up to the 40 bytes every later kind starts with.
PictureRefusal read_headers(PictureReader& reader, platform::ByteSource& source, BmpHeader& header) {
    std::uint8_t* bytes = reader.decoder.header_bytes;
    std::size_t got = platform::read_source(source, bytes, header_size_end);
    if (got < static_cast<std::size_t>(header_size_end)) return PictureRefusal::short_header;
    const std::size_t headers_end = u32_at(bytes + 14) == os2_core_header_bytes ? os2_core_headers_end : bmp_header_bytes;
    got += platform::read_source(source, bytes + got, headers_end - got);
    if (got < headers_end) return PictureRefusal::short_header;
    const PictureRefusal refusal = parse_header(bytes, header);
    if (refusal != PictureRefusal::none) return refusal;
    if (header_passes_end(source, header)) return PictureRefusal::short_header;
    return PictureRefusal::none;
}

bool take_channel_mask(std::uint32_t mask, ChannelMask& channel) {
    if (mask == 0) return false;
    const int shift = std::countr_zero(mask);
    const std::uint32_t top = mask >> shift;
    // A mask with a gap inside.
    if ((top & (top + 1)) != 0) return false;
    channel = {mask, shift, top};
    return true;
}

void fill_scale_tables(PixelMasks& masks) {
    for (int c = 0; c < channel_count; ++c) {
        const std::uint32_t top = masks.channel[c].top;
        if (top == 0 || top >= scale_table_entries) continue;
        for (std::uint32_t v = 0; v <= top; ++v) {
            masks.scale[c][v] = static_cast<std::uint8_t>((v * 255 + top / 2) / top);
        }
    }
}

void use_masks(PixelMasks& masks, const std::uint32_t (&mask)[channel_count]) {
    for (int c = 0; c < channel_count; ++c) {
        masks.channel[c] = {0, 0, 0};
        take_channel_mask(mask[c], masks.channel[c]);
    }
    masks.has_alpha = mask[alpha_channel] != 0;
    fill_scale_tables(masks);
}

// The masks of a 16- or 32-bit picture: its bit fields, or the layout every
// such picture without them has. Returns the stream position after the
// headers and masks.
PictureRefusal read_masks(platform::ByteSource& source, const BmpHeader& header, PixelMasks& masks,
                          std::int64_t& position) {
    if (!bit_fields(header)) {
        const std::uint32_t five_five_five[channel_count] = {0x7C00, 0x03E0, 0x001F, 0};
        const std::uint32_t blue_green_red_unused[channel_count] = {0xFF0000, 0x00FF00, 0x0000FF, 0};
        use_masks(masks, header.bits == 16 ? five_five_five : blue_green_red_unused);
        return PictureRefusal::none;
    }
    const bool alpha_given =
        header.compression == compression_alpha_bit_fields || header.info_size >= alpha_mask_header_bytes;
    const std::size_t mask_bytes = alpha_given ? rgba_mask_bytes : rgb_mask_bytes;
    std::uint8_t bytes[rgba_mask_bytes] = {};
    if (platform::read_source(source, bytes, mask_bytes) < mask_bytes) return PictureRefusal::unusable_masks;
    std::uint32_t mask[channel_count];
    for (int c = 0; c < channel_count; ++c) mask[c] = u32_at(bytes + 4 * c);
    ChannelMask checked{};
    for (int c = 0; c < channel_count; ++c) {
        const bool optional = c == alpha_channel && mask[c] == 0;
        if (!optional && !take_channel_mask(mask[c], checked)) return PictureRefusal::unusable_masks;
    }
    use_masks(masks, mask);
    position += static_cast<std::int64_t>(mask_bytes);
    return PictureRefusal::none;
}

// The rest of a header longer than what was read of it.
void skip_header_rest(Decode& d, std::int64_t& position) {
    const std::int64_t header_end = bmp_file_header_bytes + static_cast<std::int64_t>(d.header.info_size);
    if (header_end <= position) return;
    platform::skip_source(d.source, static_cast<std::size_t>(header_end - position));
    position = header_end;
}

bool masked_pixels(const BmpHeader& header) { return header.bits == 16 || header.bits == 32; }

bool has_alpha(const BmpHeader& header, const PixelMasks& masks) { return masked_pixels(header) && masks.has_alpha; }

// The alpha of a picture that has one is kept until every pixel is read.
PictureRefusal make_alpha_plane(Decode& d) {
    if (!has_alpha(d.header, d.masks)) return PictureRefusal::none;
    reset_arena(d.reader.decoder.arena);
    const std::size_t pixels = static_cast<std::size_t>(d.header.width) * static_cast<std::size_t>(d.header.rows);
    d.alpha = static_cast<std::uint8_t*>(arena_allocate(d.reader.decoder.arena, pixels));
    // Without memory for it the alpha cannot be shown.
    return d.alpha == nullptr ? PictureRefusal::undecodable : PictureRefusal::none;
}

// A 24-bit picture that is resampled at once is kept as its stored rows,
// read once the caller knows which it needs; without the memory for all of
// them it goes to the planes.
bool keep_stored_rows(Decode& d) {
    const BmpHeader& header = d.header;
    if (d.target != PictureTarget::planes_or_rows || header.bits != 8 * bytes_per_stored_pixel) return false;
    const std::size_t row_bytes = padded_row_bytes(header);
    reset_arena(d.reader.decoder.arena);
    auto* block = static_cast<std::uint8_t*>(
        arena_allocate(d.reader.decoder.arena, row_bytes * static_cast<std::size_t>(header.rows)));
    if (block == nullptr) return false;
    d.reader.decoder.form = PictureForm::stored_rows;
    d.reader.decoder.rows = {header.width, header.rows, ChannelOrder::bgr, row_bytes, !header.top_down, {0, 0}, block};
    d.reader.decoder.band = {block, 0, 0};
    return true;
}

// Everything of a BMP that can refuse it before its pixels: the headers and
// the bit field masks. position is where the stream stands after them.
PictureRefusal read_bmp_headers(PictureReader& reader, platform::ByteSource& source, BmpHeader& header,
                                PixelMasks& masks, std::int64_t& position) {
    PictureRefusal refusal = read_headers(reader, source, header);
    if (refusal != PictureRefusal::none) return refusal;
    position = header.os2_core ? os2_core_headers_end : bmp_header_bytes;
    if (!masked_pixels(header)) return PictureRefusal::none;
    refusal = read_masks(source, header, masks, position);
    if (refusal != PictureRefusal::none) return refusal;
    // The alpha of a picture larger than the planes is looked at before its
    // pixels are reduced, which reads them twice.
    if (header.reduction > 1 && has_alpha(header, masks) && !platform::source_rewinds(source)) {
        header.large = LargeReason::alpha_stream;
        return PictureRefusal::too_large;
    }
    return PictureRefusal::none;
}

// What a picture larger than the planes is reduced in: a row at a time,
// but the indices of an RLE picture whole.
struct Reduction {
    BlockMeans blocks;
    std::uint8_t* shown;    // the row as shown, red, green and blue
    std::uint8_t* indices;  // of an RLE picture, top row first
};

// All of it from the arena, and the decode's row and its alpha; false when
// there is not enough memory.
bool start_reduction(Decode& d, Reduction& r) {
    const BmpHeader& header = d.header;
    DecodeArena& arena = d.reader.decoder.arena;
    reset_arena(arena);
    const auto width = static_cast<std::size_t>(header.width);
    auto* row = static_cast<std::uint8_t*>(arena_allocate(arena, width * bytes_per_stored_pixel));
    r.shown = static_cast<std::uint8_t*>(arena_allocate(arena, width * bytes_per_stored_pixel));
    if (row == nullptr || r.shown == nullptr) return false;
    d.row = {row, row + width, row + 2 * width};
    if (has_alpha(header, d.masks)) {
        d.alpha = static_cast<std::uint8_t*>(arena_allocate(arena, width));
        if (d.alpha == nullptr) return false;
    }
    if (rle_compressed(header)) {
        r.indices = static_cast<std::uint8_t*>(arena_allocate(arena, width * static_cast<std::size_t>(header.rows)));
        if (r.indices == nullptr) return false;
    }
    return start_block_means(r.blocks, arena, header.width, header.rows, header.reduction);
}

// The row decoded, laid on white where it has alpha, summed into its
// blocks; y counts rows from the top.
void take_shown_row(Decode& d, Reduction& r, std::int32_t y) {
    const auto width = static_cast<std::size_t>(d.header.width);
    RowPlanes row = d.row;
    if (d.alpha != nullptr) lay_on_white(row, d.alpha, width);
    std::uint8_t* shown = r.shown;
    for (std::size_t x = 0; x < width; ++x, shown += bytes_per_stored_pixel) {
        shown[0] = row.red[x];
        shown[1] = row.green[x];
        shown[2] = row.blue[x];
    }
    take_row(r.blocks, y, r.shown);
}

// Reads rows until one has some alpha, then goes back to the first; false
// when the source cannot go back.
bool look_for_alpha(Decode& d, std::int64_t pixel_data) {
    for (std::int32_t stored = 0; stored < d.header.rows && !d.alpha_seen; ++stored) read_next_row<IntoRow>(d, 0);
    if (!d.alpha_seen) d.alpha = nullptr;
    return platform::rewind_source(d.source, static_cast<std::uint64_t>(pixel_data));
}

bool reduce_plain_rows(Decode& d, Reduction& r, std::int64_t pixel_data) {
    if (d.alpha != nullptr && !look_for_alpha(d, pixel_data)) return false;
    for (std::int32_t stored = 0; stored < d.header.rows; ++stored) {
        read_next_row<IntoRow>(d, 0);
        take_shown_row(d, r, row_of_stored(d.header, stored));
    }
    return true;
}

void reduce_rle_rows(Decode& d, Reduction& r) {
    const BmpHeader& header = d.header;
    const auto width = static_cast<std::size_t>(header.width);
    std::uint8_t* const indices = r.indices;
    note_highest_index(d.reader, 0);
    std::memset(indices, 0, width * static_cast<std::size_t>(header.rows));
    read_rle_rows(d, [indices](std::size_t pixel, unsigned index) {
        indices[pixel] = static_cast<std::uint8_t>(index);
    });
    for (std::int32_t y = 0; y < header.rows; ++y) {
        put_index_row(d.row, d.reader.palette.colours, indices + static_cast<std::size_t>(y) * width, 0, header.width);
        take_shown_row(d, r, y);
    }
}

// A picture larger than the planes: the means of its blocks, in the arena
// until the whole file has been read.
PictureRefusal reduce_bmp(Decode& d, std::int64_t position) {
    Reduction r{};
    if (!start_reduction(d, r)) return PictureRefusal::undecodable;
    const std::int64_t pixel_data = skip_to_pixel_data(d, read_palette(d, position));
    if (rle_compressed(d.header)) {
        reduce_rle_rows(d, r);
    } else if (!reduce_plain_rows(d, r, pixel_data)) {
        return PictureRefusal::read_failed;
    }
    finish_block_means(r.blocks);
    d.means = r.blocks.means;
    return PictureRefusal::none;
}

PictureRefusal decode_bmp(Decode& d) {
    std::int64_t position = 0;
    PictureRefusal refusal = read_bmp_headers(d.reader, d.source, d.header, d.masks, position);
    if (refusal != PictureRefusal::none) return refusal;
    skip_header_rest(d, position);
    if (d.header.reduction > 1) return reduce_bmp(d, position);
    refusal = make_alpha_plane(d);
    if (refusal != PictureRefusal::none) return refusal;
    skip_to_pixel_data(d, read_palette(d, position));
    if (keep_stored_rows(d)) return PictureRefusal::none;
    if (rle_compressed(d.header)) {
        fill_with_index_zero(d);
        read_rle_rows(d, [&d](std::size_t pixel, unsigned index) {
            put_index(d.planes, d.reader.palette.colours, pixel, index);
        });
    } else {
        read_plain_rows(d);
        lay_alpha_on_white(d);
    }
    return PictureRefusal::none;
}

// The means are handed on as a decoded PNG's samples are: as the stored rows
// of the caller that takes them, or into the planes.
void hand_on_means(Decode& d) {
    const std::int32_t width = reduced_side(d.header.width, d.header.reduction);
    const std::int32_t height = reduced_side(d.header.rows, d.header.reduction);
    if (d.target == PictureTarget::planes_or_rows) {
        d.reader.decoder.form = PictureForm::stored_rows;
        d.reader.decoder.rows = rgb_rows_in_memory(width, height, d.means);
        d.reader.decoder.band = RowBand{};
        return;
    }
    // The splitter puts each pixel's bytes into the planes it is given, in
    // their order: red first here.
    split_bgr(d.means, width * height, d.planes.red, d.planes.green, d.planes.blue);
    d.planes.width = width;
    d.planes.height = height;
}

}  // namespace

PictureRefusal read_bmp(PictureReader& reader, platform::ByteSource& source, ColorPlanes& planes, PictureTarget target) {
    reader.palette.file_entries = 0;
    reader.palette.highest_index = -1;
    Decode d{reader, source, planes, target, BmpHeader{}, PixelMasks{}, RowPlanes{}, nullptr, false, nullptr};
    const PictureRefusal refusal = decode_bmp(d);
    // Bytes that could not be read are not a picture, however the rest looks.
    if (platform::source_failed(source)) return PictureRefusal::read_failed;
    if (refusal != PictureRefusal::none) return refusal;
    if (d.means != nullptr) {
        hand_on_means(d);
    } else if (reader.decoder.form == PictureForm::planes) {
        planes.width = d.header.width;
        planes.height = d.header.rows;
    }
    return PictureRefusal::none;
}

namespace {

// Rows counted in the order the file stores them, first to end - 1.
struct StoredSpan {
    std::int32_t first;
    std::int32_t end;
};

StoredSpan stored_span(const PictureRows& rows, RowSpan span) {
    if (!rows.bottom_up) return {span.first, span.end};
    return {rows.height - span.end, rows.height - span.first};
}

RowSpan picture_span(const PictureRows& rows, const RowBand& band) {
    if (!rows.bottom_up) return {band.first, band.end};
    return {rows.height - band.end, rows.height - band.first};
}

// Lets the rows before first go; the file is passed over up to first when
// none of the rows in memory are kept.
void keep_rows_from(RowBand& band, platform::ByteSource& source, std::int32_t first, std::size_t row_bytes) {
    if (first >= band.end) {
        platform::skip_source(source, static_cast<std::size_t>(first - band.end) * row_bytes);
        band.first = band.end = first;
        return;
    }
    if (first > band.first) {
        std::memmove(band.block, band.block + static_cast<std::size_t>(first - band.first) * row_bytes,
                     static_cast<std::size_t>(band.end - first) * row_bytes);
        band.first = first;
    }
}

}  // namespace

// Only a BMP leaves rows unread; they follow one another in the file, the
// bottom row first unless the picture is stored top down, and those past the
// end of the file read as missing bytes.
PictureRefusal read_picture_rows(PictureReader& reader, platform::ByteSource& source, RowSpan needed,
                                 RowSpan window, std::int32_t band_rows) {
    RowBand& band = reader.decoder.band;
    PictureRows& rows = reader.decoder.rows;
    if (band.block == nullptr || needed.end <= needed.first) return PictureRefusal::none;
    const StoredSpan wanted = stored_span(rows, needed);
    if (wanted.first >= band.first && wanted.end <= band.end) return PictureRefusal::none;
    // The file reads forward only. The resampler never asks for rows behind
    // it; if it did, it would get a refusal, not rows that are not there.
    if (wanted.first < band.first) return PictureRefusal::read_failed;
    keep_rows_from(band, source, wanted.first, rows.row_bytes);
    const std::int32_t last_end = stored_span(rows, window).end;
    const std::int32_t end = std::min(last_end, std::max(wanted.end, band.first + band_rows));
    if (end > band.end) {
        std::uint8_t* const destination = band.block + static_cast<std::size_t>(band.end - band.first) * rows.row_bytes;
        const std::size_t bytes = static_cast<std::size_t>(end - band.end) * rows.row_bytes;
        const std::size_t got = platform::read_source(source, destination, bytes);
        std::memset(destination + got, missing_byte, bytes - got);
        band.end = end;
    }
    rows.span = picture_span(rows, band);
    rows.bytes = band.block;
    return platform::source_failed(source) ? PictureRefusal::read_failed : PictureRefusal::none;
}

namespace {

// A side the headers refuse may be as long as a 32-bit field holds.
std::int32_t loaded_side(std::int32_t side, int reduction) {
    return reduction > 1 ? reduced_side(side, reduction) : side;
}

}  // namespace

PictureRefusal inspect_bmp(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts) {
    BmpHeader header{};
    PixelMasks masks{};
    std::int64_t position = 0;
    const PictureRefusal refusal = read_bmp_headers(reader, source, header, masks, position);
    facts.width = header.width;
    facts.height = header.stored_height;
    facts.bits = header.bits;
    facts.compression = header.compression;
    facts.header_bytes = header.info_size;
    facts.large = header.large;
    facts.reduction = header.reduction;
    facts.loaded_width = loaded_side(header.width, header.reduction);
    facts.loaded_height = loaded_side(header.rows, header.reduction);
    if (platform::source_failed(source)) return PictureRefusal::read_failed;
    return refusal;
}

}  // namespace cgreel::picture
