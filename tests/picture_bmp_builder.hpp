// The picture tests' view of the reader: the planes it fills and its
// console lines, on top of the shared BMP builder.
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

#include "bmp_builder.hpp"
#include "picture/bmp_file.hpp"

namespace picture_test {

inline Rgb plane_pixel(int x, int y) {
    const auto& planes = cgreel::picture::color_planes;
    std::size_t k = static_cast<std::size_t>(y) * static_cast<std::size_t>(planes.width) +
                    static_cast<std::size_t>(x);
    return {planes.red[k], planes.green[k], planes.blue[k]};
}

inline std::vector<Rgb> top_row() {
    std::vector<Rgb> row;
    for (int x = 0; x < cgreel::picture::color_planes.width; ++x) row.push_back(plane_pixel(x, 0));
    return row;
}

inline void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << int{c.red} << "," << int{c.green} << "," << int{c.blue} << ")";
}

struct LoadOutcome {
    int result;
    std::string printed;
};

// The source's 64 KB block stays off the stack.
inline cgreel::platform::ByteSource& memory_source() {
    static auto source = std::make_unique<cgreel::platform::ByteSource>();
    return *source;
}

inline LoadOutcome load_from_memory(const Bytes& file, const char* path = "mem.bmp") {
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    testing::internal::CaptureStdout();
    int result = cgreel::picture::load_bmp_from_source(memory_source(), path);
    std::fflush(stdout);
    return {result, testing::internal::GetCapturedStdout()};
}

// Puts a known picture into the planes without going through the reader.
inline void set_planes(int width, int height, const std::function<Rgb(int x, int y)>& colour) {
    auto& planes = cgreel::picture::color_planes;
    planes.width = width;
    planes.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c = colour(x, y);
            std::size_t k = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x);
            planes.red[k] = c.red;
            planes.green[k] = c.green;
            planes.blue[k] = c.blue;
        }
    }
}

}  // namespace picture_test
