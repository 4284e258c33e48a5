// The libraries the tool decodes with, called directly on a whole file held
// in memory, the plainest way each one's documentation shows: what the
// tool's own reading of the same file, block by block, must come to. Also
// libjpeg's compressor, which makes the JPEG test pictures no committed
// fixture has (arithmetic coding, CMYK, YCCK).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.hpp"

namespace decoder_oracles {

using picture_test::Bytes;
using picture_test::Rgb;

// The most pixels the tool takes. An oracle does not decode a picture past
// it, so that a damaged header cannot make a test allocate gigabytes.
inline constexpr std::int64_t tool_pixel_limit = 2'097'152;

enum class OracleOutcome {
    decoded,
    refused,
    past_pixel_limit,  // the header was read and names more pixels than the tool takes
};

// A picture as the tool shows it: alpha laid on white, Adobe's inks seen
// through black, grey in all three channels.
struct OracleResult {
    OracleOutcome outcome = OracleOutcome::refused;
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // top row first
};

std::string outcome_name(OracleOutcome outcome);

// libjpeg with jpeg_mem_src, the tool's settings, a row at a time.
OracleResult decode_with_libjpeg(const Bytes& file);

// libspng with spng_set_png_buffer and the whole image in one call.
OracleResult decode_with_libspng(const Bytes& file);

#if defined(CGREEL_HAVE_DECODERS)
// TurboJPEG's tjDecompress2, its default flags.
OracleResult decode_with_turbojpeg(const Bytes& file);
#endif

enum class JpegColours { grey, ycbcr, cmyk, ycck };
enum class JpegCoding { baseline, progressive, arithmetic };

struct JpegRecipe {
    int width;
    int height;
    JpegColours colours;
    JpegCoding coding = JpegCoding::baseline;
    // Of the first component, when there are more than one.
    int horizontal_sampling = 2;
    int vertical_sampling = 2;
    int quality = 90;
    // One pixel's samples, for every pixel; empty for a drawn picture.
    std::vector<std::uint8_t> fill = {};
};

// A drawn picture compressed by libjpeg as the recipe says, with its
// standard Huffman tables; empty if the compressor failed.
Bytes compress_jpeg(const JpegRecipe& recipe);

}  // namespace decoder_oracles
