// BMP files built in memory for the picture tests: one readable line of
// fields per malformed or unusual header.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/pipeline.hpp"

namespace picture_test {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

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
};

inline void put_le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0);
}

inline Bytes bmp_bytes(const BmpFields& f) {
    std::uint32_t offset = f.data_offset >= 0
                               ? static_cast<std::uint32_t>(f.data_offset)
                               : static_cast<std::uint32_t>(14 + f.info_size + 4 * f.palette.size());
    Bytes out;
    out.push_back(static_cast<std::uint8_t>(f.signature[0]));
    out.push_back(static_cast<std::uint8_t>(f.signature[1]));
    put_le(out, 0, 4);  // file size: never read
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    put_le(out, f.info_size, 4);
    put_le(out, static_cast<std::uint32_t>(f.width), 4);
    put_le(out, static_cast<std::uint32_t>(f.height), 4);
    put_le(out, 1, 2);
    put_le(out, f.bits, 2);
    put_le(out, f.compression, 4);
    put_le(out, 0, 20);
    for (std::uint32_t i = 40; i < f.info_size && i < 4096; ++i) out.push_back(0xA5);
    for (const Rgb& c : f.palette) {
        out.insert(out.end(), {c.blue, c.green, c.red, 0});
    }
    while (out.size() < offset && f.data_offset >= 0 && offset < 1'000'000) out.push_back(0x5A);
    out.insert(out.end(), f.pixel_data.begin(), f.pixel_data.end());
    return out;
}

// Stored rows in file order, padded to four bytes: pixel(x, stored_row)
// gives a colour (24 bits) or an index (4 and 8 bits).
using PixelValue = std::function<std::uint32_t(int x, int stored_row)>;

inline Bytes stored_rows(int width, int rows, int bits, const PixelValue& pixel) {
    Bytes out;
    for (int r = 0; r < rows; ++r) {
        std::size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = pixel(x, r);
            if (bits == 24) {
                put_le(out, v, 3);  // 0xRRGGBB goes out as blue, green, red
            } else if (bits == 8) {
                out.push_back(static_cast<std::uint8_t>(v));
            } else if (x % 2 == 0) {
                out.push_back(static_cast<std::uint8_t>(v << 4));
            } else {
                out.back() = static_cast<std::uint8_t>(out.back() | (v & 0x0F));
            }
        }
        // The unused right half of an odd 4-bit row's last byte must not show.
        if (bits == 4 && width % 2 != 0) out.back() = static_cast<std::uint8_t>(out.back() | 0x0F);
        while ((out.size() - start) % 4 != 0) out.push_back(0);
    }
    return out;
}

inline Rgb rgb_of(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour)};
}

// One picture's working set for every picture test; 13 MB, so off the stack.
inline cgreel::picture::PictureWork& work() {
    static auto picture_work = std::make_unique<cgreel::picture::PictureWork>();
    return *picture_work;
}

inline cgreel::ColorPlanes& planes() { return work().planes; }

inline Rgb plane_pixel(int x, int y) {
    const auto& p = planes();
    std::size_t k = static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x);
    return {p.red[k], p.green[k], p.blue[k]};
}

inline std::vector<Rgb> top_row() {
    std::vector<Rgb> row;
    for (int x = 0; x < planes().width; ++x) row.push_back(plane_pixel(x, 0));
    return row;
}

inline void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << int{c.red} << "," << int{c.green} << "," << int{c.blue} << ")";
}

struct LoadOutcome {
    int result;  // 0 when the picture was loaded
    cgreel::picture::BmpRefusal refusal;
};

inline LoadOutcome outcome_of(cgreel::picture::BmpRefusal refusal) {
    return {refusal == cgreel::picture::BmpRefusal::none ? 0 : -1, refusal};
}

// The source's 64 KB block stays off the stack.
inline cgreel::platform::ByteSource& memory_source() {
    static auto source = std::make_unique<cgreel::platform::ByteSource>();
    return *source;
}

inline cgreel::picture::BmpRefusal read_memory_source() {
    return cgreel::picture::read_bmp(work().reader, memory_source(), planes());
}

inline LoadOutcome load_from_memory(const Bytes& file) {
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    return outcome_of(read_memory_source());
}

inline LoadOutcome load_file(const std::string& path) {
    return outcome_of(cgreel::picture::load_bmp(work().reader, planes(), path.c_str()));
}

// Puts a known picture into the planes without going through the reader.
inline void set_planes(int width, int height, const std::function<Rgb(int x, int y)>& colour) {
    auto& p = planes();
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c = colour(x, y);
            std::size_t k = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x);
            p.red[k] = c.red;
            p.green[k] = c.green;
            p.blue[k] = c.blue;
        }
    }
}

}  // namespace picture_test
