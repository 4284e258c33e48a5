// Writing the working colour planes as a 24-bit BMP: a 54-byte header
// (file header, 40-byte information header, no palette), then the rows
// bottom row first as blue, green, red, without padding.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/little_endian.hpp"
#include "picture/preview_writer.hpp"

namespace cgreel::picture {
namespace {

constexpr std::uint16_t preview_bits = 24;
constexpr std::uint16_t preview_colour_planes = 1;
constexpr std::uint32_t preview_pixels_per_metre = 2834;
constexpr std::size_t bytes_per_pixel = 3;

// The planes a preview is written from, top row first.
struct PlaneView {
    std::int32_t width;
    std::int32_t height;
    const std::uint8_t* red;
    const std::uint8_t* green;
    const std::uint8_t* blue;
};

// The block belongs to the caller's PreviewWriter. `used` counts the bytes waiting in it and
// starts past the header, so the first flush carries header and pixels together.
struct PreviewOutput {
    std::uint8_t* block;
    platform::FileLayer& files;
    platform::OutputFile file;
    std::size_t used;
};

void put_header(std::uint8_t* at, int width, int height) {
    std::uint32_t w = static_cast<std::uint32_t>(width);
    std::uint32_t h = static_cast<std::uint32_t>(height);
    // Fields not set below stay zero, which in a BMP header means uncompressed pixels and no
    // palette.
    for (int i = 0; i < bmp_header_bytes; ++i) at[i] = 0;
    at[0] = 'B';
    at[1] = 'M';
    // For 128 x 88 this gives 128 * 88 * 3 + 54 = 33846 bytes.
    put_u32(at + 2, w * h * bytes_per_pixel + bmp_header_bytes);
    put_u32(at + 10, bmp_header_bytes);
    put_u32(at + 14, bmp_info_header_bytes);
    put_u32(at + 18, w);
    // A positive height tells readers that the bottom row comes first, matching the order in
    // put_pixel_rows.
    put_u32(at + 22, h);
    put_u16(at + 26, preview_colour_planes);
    put_u16(at + 28, preview_bits);
    put_u32(at + 38, preview_pixels_per_metre);
    put_u32(at + 42, preview_pixels_per_metre);
}

void flush_output(PreviewOutput& output) {
    platform::write_output(output.files, output.file, output.block, output.used);
    output.used = 0;
}

void put_pixel_rows(PreviewOutput& output, const PlaneView& planes, int width, int height) {
    for (int row = height - 1; row >= 0; --row) {
        std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            // Flushing before a pixel that would not fit keeps its three bytes together. With the
            // header in front, the first block takes 21827 pixels (54 + 65481 = 65535 bytes),
            // later ones 21845.
            if (output.used + bytes_per_pixel > preview_block_bytes) flush_output(output);
            std::uint8_t* at = output.block + output.used;
            at[0] = planes.blue[first + x];
            at[1] = planes.green[first + x];
            at[2] = planes.red[first + x];
            output.used += bytes_per_pixel;
        }
    }
}

// Only pictures that lie inside the planes have pixels to write.
bool inside_planes(int width, int height) {
    // Dividing avoids the overflow that width * height could cause, and testing width first keeps
    // zero out of the divisor.
    return width > 0 && height > 0 && height <= max_picture_pixels / width;
}

// The header must be in the block before the first flush, which may already happen inside
// put_pixel_rows. A failed open returns its own result with nothing written; otherwise the caller
// gets the result of closing.
platform::WriteResult write_planes(PreviewWriter& writer, platform::FileLayer& files, const PlaneView& planes,
                                   const char* path) {
    PreviewOutput output{writer.block, files, {}, bmp_header_bytes};
    const platform::WriteResult opened = platform::open_output(files, path, output.file);
    if (opened != platform::WriteResult::written) return opened;
    put_header(writer.block, planes.width, planes.height);
    if (inside_planes(planes.width, planes.height)) put_pixel_rows(output, planes, planes.width, planes.height);
    // Sends the last, partly filled block, or the header alone when the size check let no pixels
    // through.
    flush_output(output);
    return platform::close_output(files, output.file);
}

}  // namespace

void keep_grey_preview(const ColorPlanes& planes, GreyPreview& preview) {
    // One plane is enough because the quantiser leaves the same grey in all three; the red plane
    // must hold at least frame_pixels bytes.
    std::memcpy(preview.shades, planes.red, sizeof preview.shades);
}

bool preview_may_replace(platform::FileLayer& files, const char* path) {
    static_assert(bmp_header_bytes <= platform::max_mark_bytes);
    constexpr std::uint64_t preview_file_bytes = bmp_header_bytes + bytes_per_pixel * frame_pixels;
    std::uint8_t header[bmp_header_bytes];
    // Built by the same function as a written preview's header, so the two agree byte for byte.
    put_header(header, frame_width, frame_height);
    // The length is given explicitly because the header contains zero bytes.
    const std::string_view marks[] = {{reinterpret_cast<const char*>(header), sizeof header}};
    return platform::may_replace(files, path, {marks, preview_file_bytes, preview_file_bytes});
}

platform::WriteResult write_preview_bmp(PreviewWriter& writer, platform::FileLayer& files, const ColorPlanes& planes,
                                        const char* path) {
    return write_planes(writer, files, {planes.width, planes.height, planes.red, planes.green, planes.blue}, path);
}

platform::WriteResult write_preview_bmp(PreviewWriter& writer, platform::FileLayer& files, const GreyPreview& preview,
                                        const char* path) {
    // Using one array for all three channels makes blue, green and red equal, hence grey.
    const std::uint8_t* shades = preview.shades;
    return write_planes(writer, files, {frame_width, frame_height, shades, shades, shades}, path);
}

}  // namespace cgreel::picture
