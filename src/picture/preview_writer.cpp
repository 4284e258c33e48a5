// Writing the working colour planes as a 24-bit BMP: a 54-byte header
// (file header, 40-byte information header, no palette), then the rows
// bottom row first as blue, green, red, without padding.
#include <cstdio>

#include "cgreel/little_endian.hpp"
#include "driver/error_state.hpp"
#include "driver/messages.hpp"
#include "picture/bmp_file.hpp"
#include "platform/files.hpp"

namespace cgreel::picture {
namespace {

constexpr std::uint16_t preview_bits = 24;
constexpr std::uint16_t preview_colour_planes = 1;
constexpr std::uint32_t preview_pixels_per_metre = 2834;
constexpr std::size_t bytes_per_pixel = 3;
constexpr std::size_t output_block_bytes = 64 * 1024;

// Output goes out in blocks of this buffer; the header fills its start.
std::uint8_t output_block[output_block_bytes];

struct PreviewOutput {
    std::FILE* file;
    std::size_t used;
    bool failed;
};

void put_header(std::uint8_t* at, int width, int height) {
    std::uint32_t w = static_cast<std::uint32_t>(width);
    std::uint32_t h = static_cast<std::uint32_t>(height);
    for (int i = 0; i < bmp_header_bytes; ++i) at[i] = 0;
    at[0] = 'B';
    at[1] = 'M';
    put_u32(at + 2, w * h * bytes_per_pixel + bmp_header_bytes);
    put_u32(at + 10, bmp_header_bytes);
    put_u32(at + 14, bmp_info_header_bytes);
    put_u32(at + 18, w);
    put_u32(at + 22, h);
    put_u16(at + 26, preview_colour_planes);
    put_u16(at + 28, preview_bits);
    put_u32(at + 38, preview_pixels_per_metre);
    put_u32(at + 42, preview_pixels_per_metre);
}

void flush_output(PreviewOutput& output) {
    if (output.used > 0 && std::fwrite(output_block, 1, output.used, output.file) != output.used) {
        output.failed = true;
    }
    output.used = 0;
}

void put_pixel_rows(PreviewOutput& output, int width, int height) {
    for (int row = height - 1; row >= 0; --row) {
        std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            if (output.used + bytes_per_pixel > output_block_bytes) flush_output(output);
            std::uint8_t* at = output_block + output.used;
            at[0] = color_planes.blue[first + x];
            at[1] = color_planes.green[first + x];
            at[2] = color_planes.red[first + x];
            output.used += bytes_per_pixel;
        }
    }
}

// Only pictures that lie inside the planes have pixels to write.
bool inside_planes(int width, int height) {
    return width > 0 && height > 0 && height <= max_picture_pixels / width;
}

int report_preview_failure(const char* path, const char* reason) {
    driver::print_message("\r\n");
    driver::print_message(path);
    driver::print_message(reason);
    return -1;
}

}  // namespace

int write_preview_bmp(int width, int height, const char* path) {
    std::FILE* file = platform::open_for_writing(path);
    if (file == nullptr) return report_preview_failure(path, driver::preview_open_error);
    PreviewOutput output{file, bmp_header_bytes, false};
    put_header(output_block, width, height);
    if (inside_planes(width, height)) put_pixel_rows(output, width, height);
    flush_output(output);
    bool closed = platform::finish_and_close(file);
    if (output.failed || !closed) return report_preview_failure(path, driver::preview_write_error);
    return 0;
}

}  // namespace cgreel::picture
