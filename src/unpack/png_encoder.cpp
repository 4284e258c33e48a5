/*
 * Encodes grey pixels with stb_image_write, whose output reaches the file layer through a
 * callback. Once the file is open, the result of closing it is what the caller gets.
 */
#include "unpack/png_encoder.hpp"

// stb_image_write is a single-header library; this file holds its code.
#include "cgreel/foreign_code_begin.hpp"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"
#include "cgreel/foreign_code_end.hpp"

namespace cgreel::unpack {
namespace {

constexpr int grey_components = 1;

struct PngOutput {
    platform::FileLayer& files;
    platform::OutputFile file;
};

void write_encoded(void* context, void* bytes, int count) {
    auto& output = *static_cast<PngOutput*>(context);
    platform::write_output(output.files, output.file, bytes, static_cast<std::size_t>(count));
}

}  // namespace

platform::WriteResult write_grey_png(platform::FileLayer& files, const char* path, const std::uint8_t* greys,
                                     int width, int height) {
    PngOutput output{files, {}};
    const platform::WriteResult opened = platform::open_output(files, path, output.file);
    if (opened != platform::WriteResult::written) return opened;
    // The last argument is the bytes from one row to the next, equal to width at one byte a pixel.
    // A return of 0 means encoding failed, so the file is marked before it is closed.
    if (stbi_write_png_to_func(write_encoded, &output, width, height, grey_components, greys, width) == 0) {
        output.file.failed = true;
    }
    return platform::close_output(files, output.file);
}

}  // namespace cgreel::unpack
