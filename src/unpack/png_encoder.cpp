/*
 * Streams a grey picture into a PNG file through libspng: each row goes to the encoder as it is
 * needed, and the encoded bytes leave through a callback into the output file. The file's failed
 * flag is shared by all steps. The callback turns it into an encoder error, and an encoder error
 * sets it before the file is closed, so the closing call learns of failures from both sides.
 */
#include "unpack/png_encoder.hpp"

#include <cstring>

#include <spng.h>

#include "unpack/picture_scale.hpp"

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

// Each pixel of row repeated scale times into wide_row.
const std::uint8_t* widen_row(const std::uint8_t* row, int width, int scale, std::uint8_t* wide_row) {
    std::uint8_t* wide = wide_row;
    for (int x = 0; x < width; ++x, wide += scale) std::memset(wide, row[x], static_cast<std::size_t>(scale));
    return wide_row;
}

// Row by row, so that an enlarged picture never has to be held whole: each
// row is widened once and handed to the encoder scale times.
bool encode_rows(spng_ctx* context, const GreyPicture& picture, int scale, std::uint8_t* wide_row) {
    const std::size_t encoded_width = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(scale);
    int status = 0;
    for (int y = 0; y < picture.height && status == 0; ++y) {
        const std::uint8_t* row = picture.greys + static_cast<std::ptrdiff_t>(y) * picture.width;
        // At scale 1 the row is encoded in place and wide_row is never touched.
        const std::uint8_t* encoded = scale == min_scale ? row : widen_row(row, picture.width, scale, wide_row);
        for (int repeat = 0; repeat < scale && status == 0; ++repeat) {
            status = spng_encode_row(context, encoded, encoded_width);
        }
    }
    // libspng answers the last row with SPNG_EOI, not 0, so this ends both loops and is the one
    // status that means a whole picture; 0 here would mean that rows are still owed.
    return status == SPNG_EOI;
}

bool encode_grey(PngOutput& output, const GreyPicture& picture, int scale, std::uint8_t* wide_row) {
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (context == nullptr) return false;
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(picture.width * scale);
    header.height = static_cast<std::uint32_t>(picture.height * scale);
    header.bit_depth = grey_depth;
    header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    // Stream and header must be set before encoding starts. The null image with the progressive
    // flag only starts it; encode_rows then supplies the rows, and the finalize flag ends the PNG
    // after the last one.
    const bool encoded =
        spng_set_png_stream(context, write_encoded, &output) == 0 && spng_set_ihdr(context, &header) == 0 &&
        spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0 &&
        encode_rows(context, picture, scale, wide_row);
    spng_ctx_free(context);
    return encoded;
}

}  // namespace

platform::WriteResult write_grey_png(platform::FileLayer& files, const char* path, const GreyPicture& picture,
                                     int scale, std::uint8_t* wide_row) {
    PngOutput output{files, {}};
    const platform::WriteResult opened = platform::open_output(files, path, output.file);
    if (opened != platform::WriteResult::written) return opened;
    if (!encode_grey(output, picture, scale, wide_row)) output.file.failed = true;
    return platform::close_output(files, output.file);
}

}  // namespace cgreel::unpack
