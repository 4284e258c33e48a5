// BMP files built in memory, for the tests and for any other program that
// needs pictures to feed the tool: one readable line of fields per
// malformed or unusual header. Plain C++ on purpose, so that fuzz targets
// and benchmarks can use it without GoogleTest or the tool's sources.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/little_endian.hpp"

namespace picture_test {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

inline Rgb rgb_of(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour)};
}

struct BmpFields {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t info_size = 40;
    // Negative: right after the header and the palette.
    std::int64_t data_offset = -1;
    std::vector<Rgb> palette = {};
    Bytes pixel_data = {};
    char signature[2] = {'B', 'M'};
    // Bit field masks (red, green, blue, alpha), at byte 54: inside a
    // longer header, or after a 40-byte one.
    std::vector<std::uint32_t> masks = {};
};

// Information header size 12: 16-bit width and height, 3-byte palette
// entries.
inline constexpr std::uint32_t os2_core_size = 12;

inline std::uint32_t headers_end(const BmpFields& f) {
    if (f.info_size == os2_core_size) return 14 + os2_core_size;
    const std::uint32_t mask_end = 40 + 4 * static_cast<std::uint32_t>(f.masks.size());
    return 14 + (f.info_size > mask_end ? f.info_size : mask_end);
}

inline Bytes bmp_bytes(const BmpFields& f) {
    const bool os2 = f.info_size == os2_core_size;
    const std::size_t entry_bytes = os2 ? 3 : 4;
    std::uint32_t offset = f.data_offset >= 0
                               ? static_cast<std::uint32_t>(f.data_offset)
                               : static_cast<std::uint32_t>(headers_end(f) + entry_bytes * f.palette.size());
    Bytes out;
    out.push_back(static_cast<std::uint8_t>(f.signature[0]));
    out.push_back(static_cast<std::uint8_t>(f.signature[1]));
    cgreel::push_u32(out, 0);  // file size: never read
    cgreel::push_u32(out, 0);
    cgreel::push_u32(out, offset);
    cgreel::push_u32(out, f.info_size);
    if (os2) {
        cgreel::push_u16(out, static_cast<std::uint32_t>(f.width));
        cgreel::push_u16(out, static_cast<std::uint32_t>(f.height));
        cgreel::push_u16(out, 1);
        cgreel::push_u16(out, f.bits);
    } else {
        cgreel::push_u32(out, static_cast<std::uint32_t>(f.width));
        cgreel::push_u32(out, static_cast<std::uint32_t>(f.height));
        cgreel::push_u16(out, 1);
        cgreel::push_u16(out, f.bits);
        cgreel::push_u32(out, f.compression);
        out.insert(out.end(), 20, 0);
        for (std::uint32_t mask : f.masks) cgreel::push_u32(out, mask);
        while (out.size() < 14 + f.info_size && out.size() < 4096) out.push_back(0xA5);
    }
    for (const Rgb& c : f.palette) {
        out.insert(out.end(), {c.blue, c.green, c.red});
        if (!os2) out.push_back(0);
    }
    while (out.size() < offset && f.data_offset >= 0 && offset < 1'000'000) out.push_back(0x5A);
    out.insert(out.end(), f.pixel_data.begin(), f.pixel_data.end());
    return out;
}

// Stored rows in file order, padded to four bytes: pixel(x, stored_row)
// gives a colour (24 bits), an index (1 to 8 bits) or the pixel's bits
// (16 and 32 bits).
using PixelValue = std::function<std::uint32_t(int x, int stored_row)>;

inline Bytes stored_rows(int width, int rows, int bits, const PixelValue& pixel) {
    Bytes out;
    for (int r = 0; r < rows; ++r) {
        std::size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = pixel(x, r);
            if (bits == 24) {
                Rgb c = rgb_of(v);
                out.insert(out.end(), {c.blue, c.green, c.red});
            } else if (bits == 16) {
                cgreel::push_u16(out, v);
            } else if (bits == 32) {
                cgreel::push_u32(out, v);
            } else {
                const int per_byte = 8 / bits;
                const int shift = 8 - bits * (1 + x % per_byte);
                if (x % per_byte == 0) out.push_back(0);
                out.back() = static_cast<std::uint8_t>(out.back() | (v & ((1u << bits) - 1)) << shift);
            }
        }
        // The unused low bits of a row's last byte must not show.
        if (bits < 8 && width * bits % 8 != 0) {
            out.back() = static_cast<std::uint8_t>(out.back() | ((1u << (8 - width * bits % 8)) - 1));
        }
        while ((out.size() - start) % 4 != 0) out.push_back(0);
    }
    return out;
}

// An ordinary bottom-up 24-bit picture, its file size filled in; pixel
// (x, y), counted from the top left, gets colour(x, y) as 0xRRGGBB.
inline Bytes bmp24(int width, int height, const std::function<std::uint32_t(int x, int y)>& colour) {
    Bytes file = bmp_bytes({.width = width,
                            .height = height,
                            .bits = 24,
                            .pixel_data = stored_rows(width, height, 24, [&](int x, int stored_row) {
                                return colour(x, height - 1 - stored_row);
                            })});
    cgreel::put_u32(file.data() + 2, static_cast<std::uint32_t>(file.size()));
    return file;
}

}  // namespace picture_test
