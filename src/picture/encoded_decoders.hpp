// PNG and JPEG decoding: libspng and libjpeg-turbo, reading the file from a
// byte source in blocks and leaving the picture's samples in an arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture/decode_arena.hpp"
#include "platform/byte_source.hpp"

namespace cgreel::picture {

// The samples a decoder leaves, a pixel after another, top row first.
enum class SampleLayout {
    grey,  // one byte
    rgb,   // three
    rgba,  // four, alpha not yet applied
    cmyk,  // four, as libjpeg gives Adobe's inverted inks
};

// As stored: width and height are those of the samples, and orientation
// (an EXIF value, see exif_orientation.hpp) says how they are shown.
struct DecodedPicture {
    std::int32_t width;
    std::int32_t height;
    SampleLayout layout;
    int orientation;
    const std::uint8_t* samples;  // in the arena, until its next reset
};

enum class DecodeVerdict {
    decoded,
    too_large,   // more pixels than the planes hold
    too_long,    // a file longer than any picture within the limit needs
    undecodable,
};

// A picture of width x height fits the planes.
bool fits_the_planes(std::int64_t width, std::int64_t height);

// The bytes a decoder takes from a source, counted against the file limit.
struct EncodedInput {
    platform::ByteSource* source;
    std::uint64_t taken;
};

// True once the input has given more bytes than the file limit.
inline bool input_too_long(const EncodedInput& input) { return input.taken > max_encoded_file_bytes; }

// What libjpeg decodes with, made once for a working set: its error handler
// and the source it reads; libjpeg's own decompressor is made for each file.
struct JpegDecoder;
struct JpegDecoderDeleter {
    void operator()(JpegDecoder* decoder) const;
};
using JpegDecoderHandle = std::unique_ptr<JpegDecoder, JpegDecoderDeleter>;

JpegDecoderHandle make_jpeg_decoder();

// Decodes the whole file, to its end marker; picture's size is set as far as
// the header was read.
DecodeVerdict decode_jpeg(JpegDecoder& decoder, DecodeArena& arena, platform::ByteSource& source,
                          DecodedPicture& picture);

// Reads the header up to the first scan, and says what decode_jpeg would
// refuse before a pixel is decoded.
DecodeVerdict read_jpeg_header(JpegDecoder& decoder, platform::ByteSource& source, DecodedPicture& picture);

// The same for a PNG: the whole file to its IEND, or its IHDR alone. The
// arena is the decoder's memory, and is not reset.
DecodeVerdict decode_png(DecodeArena& arena, platform::ByteSource& source, DecodedPicture& picture);
DecodeVerdict read_png_header(DecodeArena& arena, platform::ByteSource& source, DecodedPicture& picture);

}  // namespace cgreel::picture
