// PNG and JPEG pictures: the file is read whole into the reader's arena and
// decoded there.
#include <algorithm>
#include <cstring>

#include "picture/picture_reader.hpp"
#include "picture/stb_decoders.hpp"

namespace cgreel::picture {
namespace {

constexpr std::size_t png_signature_bytes = 8;
// Length, type, and after the data a CRC.
constexpr std::size_t chunk_head_bytes = 8;
constexpr std::size_t chunk_crc_bytes = 4;
constexpr std::uint32_t palette_entry_bytes = 3;
constexpr std::uint32_t whole_palette_bytes = palette_capacity * palette_entry_bytes;

std::uint32_t u32_big_endian_at(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

void put_u32_big_endian(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

bool chunk_is(const std::uint8_t* chunk, const char (&type)[5]) { return std::memcmp(chunk + 4, type, 4) == 0; }

// The decoder reads palette entries past a short PLTE chunk without ever
// setting them, so the same file could give other colours on every run: the
// first PLTE is made whole with black entries, which is how browsers show an
// index past a file's palette. The bytes have room for a whole palette more.
// Returns the chunk's new length.
std::uint32_t make_palette_whole(std::uint8_t* bytes, std::size_t& size, std::size_t at, std::uint32_t length) {
    // A palette the decoder refuses anyway is left as it is.
    if (length % palette_entry_bytes != 0 || length >= whole_palette_bytes) return length;
    const std::size_t data_end = at + chunk_head_bytes + length;
    const std::size_t missing = whole_palette_bytes - length;
    std::memmove(bytes + data_end + missing, bytes + data_end, size - data_end);
    std::memset(bytes + data_end, 0, missing);
    put_u32_big_endian(bytes + at, whole_palette_bytes);
    size += missing;
    return whole_palette_bytes;
}

// Readies a PNG's chunks for the decoder, which checks no CRC: a short
// palette made whole, and empty IDAT chunks, which it would copy from into
// a buffer it has not made yet, dropped. Returns the bytes' new size.
std::size_t prepare_png_chunks(std::uint8_t* bytes, std::size_t size) {
    std::size_t at = png_signature_bytes;
    bool palette_seen = false;
    // A chunk's head is enough for the decoder to act on it; its CRC may be
    // cut off.
    while (size - at >= chunk_head_bytes) {
        std::uint32_t length = u32_big_endian_at(bytes + at);
        const std::uint8_t* chunk = bytes + at;
        if (chunk_is(chunk, "IEND")) return size;
        if (chunk_is(chunk, "IDAT") && length == 0) {
            const std::size_t empty_chunk = std::min(chunk_head_bytes + chunk_crc_bytes, size - at);
            std::memmove(bytes + at, bytes + at + empty_chunk, size - at - empty_chunk);
            size -= empty_chunk;
            continue;
        }
        if (length > size - at - chunk_head_bytes) return size;
        if (chunk_is(chunk, "PLTE") && !palette_seen) {
            palette_seen = true;
            length = make_palette_whole(bytes, size, at, length);
        }
        if (size - at - chunk_head_bytes - length < chunk_crc_bytes) return size;
        at += chunk_head_bytes + length + chunk_crc_bytes;
    }
    return size;
}

// JPEG markers the decoder acts on.
constexpr std::uint8_t jpeg_marker_byte = 0xFF;
constexpr std::uint8_t jpeg_start_of_image = 0xD8;
constexpr std::uint8_t jpeg_end_of_image = 0xD9;
constexpr std::uint8_t jpeg_huffman_tables = 0xC4;
constexpr std::uint8_t jpeg_quantisation_tables = 0xDB;
constexpr std::uint8_t jpeg_restart_interval = 0xDD;
constexpr std::uint8_t jpeg_line_count = 0xDC;
constexpr std::uint8_t jpeg_start_of_scan = 0xDA;
constexpr std::uint8_t jpeg_comment = 0xFE;
constexpr std::uint8_t jpeg_first_application = 0xE0;
constexpr std::uint8_t jpeg_last_application = 0xEF;
constexpr std::uint8_t jpeg_first_restart = 0xD0;
constexpr std::uint8_t jpeg_last_restart = 0xD7;
constexpr std::uint8_t jpeg_first_frame = 0xC0;  // baseline, extended, progressive
constexpr std::uint8_t jpeg_last_frame = 0xC2;
constexpr int huffman_code_lengths = 16;
constexpr std::uint32_t huffman_table_capacity = 256;

// What the decoder reads: a byte past the end is 0.
std::uint8_t jpeg_byte(const std::uint8_t* bytes, std::size_t size, std::size_t at) { return at < size ? bytes[at] : 0; }

std::uint32_t jpeg_length(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    return static_cast<std::uint32_t>(jpeg_byte(bytes, size, at)) << 8 | jpeg_byte(bytes, size, at + 1);
}

bool between(std::uint8_t value, std::uint8_t first, std::uint8_t last) { return value >= first && value <= last; }

enum class TablesVerdict { sound, overflowing, decoder_stops };

// A DHT segment as the decoder reads it: each table's code counts may name
// more symbols than its tables hold, which the decoder does not check, and
// writes past them.
TablesVerdict check_huffman_tables(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    std::int64_t left = static_cast<std::int64_t>(jpeg_length(bytes, size, at)) - 2;
    std::size_t table = at + 2;
    while (left > 0) {
        const std::uint8_t kind = jpeg_byte(bytes, size, table);
        if (kind >> 4 > 1 || (kind & 15) > 3) return TablesVerdict::decoder_stops;
        std::uint32_t symbols = 0;
        for (int length = 1; length <= huffman_code_lengths; ++length) {
            symbols += jpeg_byte(bytes, size, table + static_cast<std::size_t>(length));
        }
        if (symbols > huffman_table_capacity) return TablesVerdict::overflowing;
        table += 1 + huffman_code_lengths + symbols;
        left -= 1 + huffman_code_lengths + symbols;
    }
    return left == 0 ? TablesVerdict::sound : TablesVerdict::decoder_stops;
}

// Where the entropy-coded data after a scan header ends: at the first
// marker that is not a restart.
std::size_t skip_entropy_data(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    for (; at + 1 < size; ++at) {
        const std::uint8_t next = bytes[at + 1];
        if (bytes[at] == jpeg_marker_byte && next != 0 && next != jpeg_marker_byte &&
            !between(next, jpeg_first_restart, jpeg_last_restart)) {
            return at;
        }
    }
    return size;
}

// Walks the markers as the decoder does, up to where it would stop, and
// tells whether every Huffman table it would build fits.
bool jpeg_tables_fit(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 2;
    bool frame_seen = false;
    while (at < size) {
        if (bytes[at] != jpeg_marker_byte) {
            // Before the frame header the decoder passes over stray bytes.
            if (frame_seen) return true;
            ++at;
            continue;
        }
        while (at < size && bytes[at] == jpeg_marker_byte) ++at;
        if (at >= size) return true;
        const std::uint8_t marker = bytes[at++];
        const std::size_t segment_end = at + jpeg_length(bytes, size, at);
        if (marker == jpeg_huffman_tables) {
            const TablesVerdict verdict = check_huffman_tables(bytes, size, at);
            if (verdict == TablesVerdict::overflowing) return false;
            if (verdict == TablesVerdict::decoder_stops) return true;
        } else if (marker == jpeg_start_of_scan && frame_seen) {
            at = skip_entropy_data(bytes, size, segment_end);
            continue;
        } else if (between(marker, jpeg_first_frame, jpeg_last_frame) && !frame_seen) {
            frame_seen = true;
        } else if (marker == jpeg_end_of_image || marker == jpeg_start_of_image ||
                   !(marker == jpeg_quantisation_tables || marker == jpeg_restart_interval ||
                     marker == jpeg_comment || between(marker, jpeg_first_application, jpeg_last_application) ||
                     (marker == jpeg_line_count && frame_seen))) {
            // The decoder ends here, one way or the other.
            return true;
        }
        at = segment_end;
    }
    return true;
}

bool is_png(const std::uint8_t* bytes, std::size_t size) { return size >= png_signature_bytes && bytes[0] == 0x89; }

// The whole file, with room to make a PNG's palette whole, or null when it
// is longer than any picture within the limit needs.
std::uint8_t* read_whole_file(PictureReader& reader, platform::ByteSource& source, std::size_t& size,
                              PictureRefusal& refusal) {
    const bool length_known = source.length != platform::unknown_length;
    if (length_known && source.length > max_encoded_file_bytes) {
        refusal = PictureRefusal::encoded_too_long;
        return nullptr;
    }
    // One byte more than the limit tells a longer stream.
    const std::size_t wanted = (length_known ? static_cast<std::size_t>(source.length) : max_encoded_file_bytes) + 1;
    auto* bytes = static_cast<std::uint8_t*>(arena_allocate(reader.arena, wanted + whole_palette_bytes));
    if (bytes == nullptr) {
        refusal = PictureRefusal::undecodable;
        return nullptr;
    }
    size = platform::read_source(source, bytes, wanted);
    if (size > max_encoded_file_bytes) {
        refusal = PictureRefusal::encoded_too_long;
        return nullptr;
    }
    // What the stream did not fill is given back to the decoder.
    arena_reallocate(reader.arena, bytes, size + whole_palette_bytes, size + whole_palette_bytes);
    return bytes;
}

void put_samples(ColorPlanes& planes, const std::uint8_t* samples, int channels, std::size_t pixels) {
    for (std::size_t k = 0; k < pixels; ++k) {
        const std::uint8_t* s = samples + k * static_cast<std::size_t>(channels);
        switch (channels) {
        case 1: planes.red[k] = planes.green[k] = planes.blue[k] = s[0]; break;
        case 2: planes.red[k] = planes.green[k] = planes.blue[k] = on_white(s[0], s[1]); break;
        case 3:
            planes.red[k] = s[0];
            planes.green[k] = s[1];
            planes.blue[k] = s[2];
            break;
        default:
            planes.red[k] = on_white(s[0], s[3]);
            planes.green[k] = on_white(s[1], s[3]);
            planes.blue[k] = on_white(s[2], s[3]);
            break;
        }
    }
}

bool fits_the_planes(const DecodedSize& size) {
    return size.width > 0 && size.height > 0 && size.height <= max_picture_pixels / size.width;
}

// Samples of red, green and blue are the stored rows the resampler reads.
void keep_decoded_rows(PictureReader& reader, const std::uint8_t* samples, const DecodedSize& size) {
    const std::size_t row_bytes = static_cast<std::size_t>(size.width) * bytes_per_stored_pixel;
    reader.form = PictureForm::stored_rows;
    reader.rows = {size.width, size.height, ChannelOrder::rgb, row_bytes, false, {0, size.height}, samples};
}

// Everything a file passes before a pixel is decoded; size becomes that of
// the bytes readied for the decoder.
PictureRefusal check_header(PictureReader& reader, std::uint8_t* bytes, std::size_t& size, DecodedSize& header_size) {
    if (is_png(bytes, size)) {
        size = prepare_png_chunks(bytes, size);
    } else if (!jpeg_tables_fit(bytes, size)) {
        return PictureRefusal::undecodable;
    }
    if (!read_encoded_size(reader.arena, bytes, size, header_size)) return PictureRefusal::undecodable;
    if (header_size.width <= 0 || header_size.height <= 0) return PictureRefusal::undecodable;
    if (!fits_the_planes(header_size)) return PictureRefusal::too_large;
    return PictureRefusal::none;
}

PictureRefusal decode_whole_file(PictureReader& reader, std::uint8_t* bytes, std::size_t size, ColorPlanes& planes,
                                 PictureTarget target) {
    DecodedSize header_size{};
    const PictureRefusal refusal = check_header(reader, bytes, size, header_size);
    if (refusal != PictureRefusal::none) return refusal;
    DecodedSize decoded_size{};
    int channels = 0;
    const std::uint8_t* samples = decode_encoded_picture(reader.arena, bytes, size, decoded_size, channels);
    if (samples == nullptr || decoded_size.width != header_size.width || decoded_size.height != header_size.height ||
        channels < 1 || channels > 4) {
        return PictureRefusal::undecodable;
    }
    if (target == PictureTarget::planes_or_rows && channels == bytes_per_stored_pixel) {
        keep_decoded_rows(reader, samples, decoded_size);
        return PictureRefusal::none;
    }
    put_samples(planes, samples, channels,
                static_cast<std::size_t>(decoded_size.width) * static_cast<std::size_t>(decoded_size.height));
    planes.width = decoded_size.width;
    planes.height = decoded_size.height;
    return PictureRefusal::none;
}

// The file whole in the arena, emptied first; null, and refusal set, when
// there is nothing to decode.
std::uint8_t* take_whole_file(PictureReader& reader, platform::ByteSource& source, std::size_t& size,
                              PictureRefusal& refusal) {
    reset_arena(reader.arena);
    std::uint8_t* bytes = read_whole_file(reader, source, size, refusal);
    if (!platform::source_failed(source)) return bytes;
    refusal = PictureRefusal::read_failed;
    return nullptr;
}

}  // namespace

PictureRefusal read_encoded_picture(PictureReader& reader, platform::ByteSource& source, ColorPlanes& planes,
                                    PictureTarget target) {
    reader.palette_entries = 0;
    reader.highest_index = -1;
    std::size_t size = 0;
    PictureRefusal refusal = PictureRefusal::none;
    std::uint8_t* bytes = take_whole_file(reader, source, size, refusal);
    if (bytes == nullptr) return refusal;
    return decode_whole_file(reader, bytes, size, planes, target);
}

PictureRefusal inspect_encoded_picture(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts) {
    // Read whole, as a load reads it: in blocks, not in the few bytes a
    // look at headers asks for.
    source.read_bytes = platform::source_block_bytes;
    std::size_t size = 0;
    PictureRefusal refusal = PictureRefusal::none;
    std::uint8_t* bytes = take_whole_file(reader, source, size, refusal);
    if (bytes == nullptr) return refusal;
    DecodedSize header_size{};
    refusal = check_header(reader, bytes, size, header_size);
    facts.width = header_size.width;
    facts.height = header_size.height;
    return refusal;
}

}  // namespace cgreel::picture
