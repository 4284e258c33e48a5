// PNG and JPEG decoding: libspng and libjpeg-turbo, reading the file from a
// byte source in blocks and leaving the picture's samples in an arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "picture/decode_arena.hpp"
#include "picture/picture_size.hpp"
#include "platform/byte_source.hpp"

namespace cgreel::picture {

// The samples a decoder leaves, a pixel after another, top row first.
enum class SampleLayout {
    grey,  // one byte
    rgb,   // three
    rgba,  // four, alpha not yet applied
    cmyk,  // four, as libjpeg gives Adobe's inverted inks
};

inline std::size_t bytes_per_sample(SampleLayout layout) {
    switch (layout) {
    case SampleLayout::grey: return 1;
    case SampleLayout::rgb: return 3;
    case SampleLayout::rgba:
    case SampleLayout::cmyk: break;
    }
    return 4;
}

// What a decoder made of a picture: its samples at the size it decoded
// them, which for a picture larger than the planes is a JPEG's smaller
// scale or the block means of a PNG, and how they are shown (an EXIF value,
// see exif_orientation.hpp).
struct DecodedPicture {
    std::int32_t stored_width;  // as the header gives it
    std::int32_t stored_height;
    std::int32_t width;  // of the samples
    std::int32_t height;
    int scale_eighths;  // a JPEG's decoding scale, full_scale for none
    int reduction;      // the block side a PNG was reduced by, 1 for none
    SampleLayout layout;
    int orientation;
    LargeReason large;            // why, when the picture is too large
    const std::uint8_t* samples;  // in the arena, until its next reset
};

enum class DecodeVerdict {
    decoded,
    too_large,  // see the picture's reason
    undecodable,
};

// One row of width samples as seen, alpha on white and inks through black,
// into three bytes a pixel (red, green, blue).
void put_seen_row(SampleLayout layout, const std::uint8_t* samples, std::int32_t width, std::uint8_t* rgb);

// A picture larger than the planes that must be kept whole, or whose JPEG
// coefficients are, takes far more memory than any other: such pictures are
// decoded one at a time, holding whole_pictures (shared by every picture in
// flight, or null when there is one), while the others go on.
inline std::unique_lock<std::mutex> hold_for_whole_picture(std::mutex* whole_pictures, bool kept_whole) {
    if (whole_pictures == nullptr || !kept_whole) return {};
    return std::unique_lock<std::mutex>(*whole_pictures);
}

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
                          std::mutex* whole_pictures, DecodedPicture& picture);

// Reads the header up to the first scan, and says what decode_jpeg would
// refuse before a pixel is decoded.
DecodeVerdict read_jpeg_header(JpegDecoder& decoder, platform::ByteSource& source, DecodedPicture& picture);

// The same for a PNG: the whole file to its IEND, or its IHDR alone. The
// arena is the decoder's memory, and is not reset. An interlaced PNG larger
// than the planes comes whole, at its own size, to be reduced.
DecodeVerdict decode_png(DecodeArena& arena, platform::ByteSource& source, std::mutex* whole_pictures,
                         DecodedPicture& picture);
DecodeVerdict read_png_header(DecodeArena& arena, platform::ByteSource& source, DecodedPicture& picture);

}  // namespace cgreel::picture
