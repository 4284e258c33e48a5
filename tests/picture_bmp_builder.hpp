// The picture tests' view of the pipeline: the working set and the planes the
// reader fills, on top of the shared BMP builder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_builder.hpp"
#include "picture/conversion.hpp"

namespace picture_test {

// One picture's working set for every picture test; 13 MB, so off the stack.
inline cgreel::picture::PictureWork& work() {
    static auto picture_work = std::make_unique<cgreel::picture::PictureWork>();
    return *picture_work;
}

inline cgreel::picture::ColorPlanes& planes() { return work().planes; }

inline cgreel::platform::FileLayer& system_files() {
    static cgreel::platform::FileLayer files = cgreel::platform::system_files();
    return files;
}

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
    cgreel::picture::PictureRefusal refusal;
};

inline LoadOutcome outcome_of(cgreel::picture::PictureRefusal refusal) {
    return {refusal == cgreel::picture::PictureRefusal::none ? 0 : -1, refusal};
}

// The source's 64 KB block stays off the stack.
inline cgreel::platform::ByteSource& memory_source() {
    static auto source = std::make_unique<cgreel::platform::ByteSource>();
    return *source;
}

inline cgreel::picture::PictureRefusal read_memory_source() {
    return cgreel::picture::read_picture(work().reader, memory_source(), planes());
}

inline LoadOutcome load_from_memory(const Bytes& file) {
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    return outcome_of(read_memory_source());
}

inline LoadOutcome load_file(const std::string& path) {
    return outcome_of(cgreel::picture::load_picture(work().reader, system_files(), planes(), path.c_str()));
}

#if defined(__GLIBC__)
// A stream that hands out the first `good` bytes of a file and then fails,
// as a disk or a network share does, and cannot seek; a file that merely
// ends early is not such a failure.
struct FailingFile {
    const Bytes* bytes;
    std::size_t good;
    std::size_t position;
};

inline ssize_t read_until_failure(void* cookie, char* buffer, std::size_t size) {
    auto& file = *static_cast<FailingFile*>(cookie);
    if (file.position >= file.good) return -1;
    const std::size_t count = std::min(size, file.good - file.position);
    std::memcpy(buffer, file.bytes->data() + file.position, count);
    file.position += count;
    return static_cast<ssize_t>(count);
}

// The memory source, reading such a stream of state's file.
inline bool open_failing_source(FailingFile& state) {
    std::FILE* stream = fopencookie(&state, "rb", cookie_io_functions_t{read_until_failure, nullptr, nullptr, nullptr});
    if (stream == nullptr) return false;
    cgreel::platform::open_stream_source(memory_source(), system_files(), stream, state.bytes->size());
    return true;
}
#endif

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
