// PNG files built in memory with stored (uncompressed) deflate blocks: one
// line per chunk, so that a test can give a picture exactly the palette,
// transparency or damage it is about.
#pragma once

#include <cstdint>
#include <vector>

namespace picture_test {

using PngBytes = std::vector<std::uint8_t>;

inline void push_u32_big_endian(PngBytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline std::uint32_t crc32_of(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// type: the four letters of the chunk's name.
inline PngBytes png_chunk(const char* type, const PngBytes& data) {
    PngBytes out;
    push_u32_big_endian(out, static_cast<std::uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
    for (std::uint8_t byte : data) out.push_back(byte);
    push_u32_big_endian(out, crc32_of(out.data() + 4, out.size() - 4));
    return out;
}

// A zlib stream of stored blocks.
inline PngBytes zlib_stored(const PngBytes& raw) {
    PngBytes out = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t count = raw.size() - at < 65535 ? raw.size() - at : 65535;
        out.push_back(at + count == raw.size() ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(count));
        out.push_back(static_cast<std::uint8_t>(count >> 8));
        out.push_back(static_cast<std::uint8_t>(~count));
        out.push_back(static_cast<std::uint8_t>(~count >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    push_u32_big_endian(out, b << 16 | a);
    return out;
}

inline PngBytes png_header(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour_type) {
    PngBytes data;
    push_u32_big_endian(data, width);
    push_u32_big_endian(data, height);
    data.insert(data.end(), {depth, colour_type, 0, 0, 0});
    return png_chunk("IHDR", data);
}

// rows: each row's sample bytes, without the filter byte (filter 0 is put
// in front of each). between: chunks between IHDR and IDAT.
inline PngBytes png_file(std::uint32_t width, std::uint8_t depth, std::uint8_t colour_type,
                         const std::vector<PngBytes>& rows, const std::vector<PngBytes>& between = {}) {
    PngBytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const PngBytes header = png_header(width, static_cast<std::uint32_t>(rows.size()), depth, colour_type);
    out.insert(out.end(), header.begin(), header.end());
    for (const PngBytes& chunk : between) out.insert(out.end(), chunk.begin(), chunk.end());
    PngBytes raw;
    for (const PngBytes& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    const PngBytes idat = png_chunk("IDAT", zlib_stored(raw));
    out.insert(out.end(), idat.begin(), idat.end());
    const PngBytes end = png_chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

inline constexpr std::uint8_t png_grey = 0;
inline constexpr std::uint8_t png_rgb = 2;
inline constexpr std::uint8_t png_palette = 3;
inline constexpr std::uint8_t png_grey_alpha = 4;
inline constexpr std::uint8_t png_rgba = 6;

}  // namespace picture_test
