#include "unpack/png_encoder.hpp"

#include <spng.h>

namespace cgreel::unpack {
namespace {

constexpr std::uint8_t grey_depth = 8;

struct PngOutput {
    platform::FileLayer& files;
    platform::OutputFile file;
};

int write_encoded(spng_ctx*, void* user, void* bytes, std::size_t count) {
    auto& output = *static_cast<PngOutput*>(user);
    platform::write_output(output.files, output.file, bytes, count);
    return output.file.failed ? SPNG_IO_ERROR : 0;
}

bool encode_grey(PngOutput& output, const std::uint8_t* greys, int width, int height) {
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (context == nullptr) return false;
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = grey_depth;
    header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool encoded = spng_set_png_stream(context, write_encoded, &output) == 0 &&
                         spng_set_ihdr(context, &header) == 0 &&
                         spng_encode_image(context, greys, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
    spng_ctx_free(context);
    return encoded;
}

}  // namespace

platform::WriteResult write_grey_png(platform::FileLayer& files, const char* path, const std::uint8_t* greys,
                                     int width, int height) {
    PngOutput output{files, {}};
    const platform::WriteResult opened = platform::open_output(files, path, output.file);
    if (opened != platform::WriteResult::written) return opened;
    if (!encode_grey(output, greys, width, height)) output.file.failed = true;
    return platform::close_output(files, output.file);
}

}  // namespace cgreel::unpack
