// PNG and JPEG pictures: decoded from the file's blocks into the reader's
// arena, at a size within the planes or, for a JPEG beyond an eighth of the
// planes, reduced by block means once turned as shown; then laid into the
// planes, or kept as stored rows when they are three bytes a pixel.
#include "picture/block_means.hpp"
#include "picture/encoded_decoders.hpp"
#include "picture/exif_orientation.hpp"
#include "picture/picture_reader.hpp"

namespace cgreel::picture {
namespace {

// Adobe's inks are stored inverted, so that a channel is its ink's
// complement seen through black's.
std::uint8_t through_black(unsigned ink, unsigned black) { return static_cast<std::uint8_t>((ink * black + 127) / 255); }

// Each stored pixel, in the order the decoder left them, goes to its place
// in the picture as shown.
template <typename PutPixel>
void place_pixels(const DecodedPicture& picture, std::size_t sample_bytes, PutPixel put) {
    const ShownPlacement placement = placement_for(picture.orientation, picture.width, picture.height);
    const std::uint8_t* s = picture.samples;
    for (std::int64_t y = 0; y < picture.height; ++y) {
        std::int64_t shown = placement.first + y * placement.down;
        for (std::int64_t x = 0; x < picture.width; ++x, shown += placement.across, s += sample_bytes) {
            put(static_cast<std::size_t>(shown), s);
        }
    }
}

// Every pixel as seen, red, green and blue, to store(k, ...) at its shown
// index k.
template <typename Store>
void put_seen_pixels(const DecodedPicture& picture, Store store) {
    switch (picture.layout) {
    case SampleLayout::grey:
        place_pixels(picture, 1, [&](std::size_t k, const std::uint8_t* s) { store(k, s[0], s[0], s[0]); });
        break;
    case SampleLayout::rgb:
        place_pixels(picture, 3, [&](std::size_t k, const std::uint8_t* s) { store(k, s[0], s[1], s[2]); });
        break;
    case SampleLayout::rgba:
        place_pixels(picture, 4, [&](std::size_t k, const std::uint8_t* s) {
            store(k, on_white(s[0], s[3]), on_white(s[1], s[3]), on_white(s[2], s[3]));
        });
        break;
    case SampleLayout::cmyk:
        place_pixels(picture, 4, [&](std::size_t k, const std::uint8_t* s) {
            store(k, through_black(s[0], s[3]), through_black(s[1], s[3]), through_black(s[2], s[3]));
        });
        break;
    }
}

std::int32_t shown_width(const DecodedPicture& picture) {
    return turned_sideways(picture.orientation) ? picture.height : picture.width;
}

std::int32_t shown_height(const DecodedPicture& picture) {
    return turned_sideways(picture.orientation) ? picture.width : picture.height;
}

void put_samples(ColorPlanes& planes, const DecodedPicture& picture) {
    put_seen_pixels(picture, [&](std::size_t k, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        planes.red[k] = red;
        planes.green[k] = green;
        planes.blue[k] = blue;
    });
    planes.width = shown_width(picture);
    planes.height = shown_height(picture);
}

void put_seen_rgb(const DecodedPicture& picture, std::uint8_t* rgb) {
    put_seen_pixels(picture, [&](std::size_t k, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        rgb[3 * k] = red;
        rgb[3 * k + 1] = green;
        rgb[3 * k + 2] = blue;
    });
}

// The picture as seen, three bytes a pixel, a row at a time into the block
// means: an upright picture's rows one after another through one row, a
// turned one's from a copy turned as shown.
bool take_seen_rows(DecodeArena& arena, const DecodedPicture& picture, BlockMeans& blocks) {
    const std::size_t row_bytes = static_cast<std::size_t>(blocks.width) * 3;
    const bool upright_rows = picture.orientation == upright;
    const std::size_t rows_kept = upright_rows ? 1 : static_cast<std::size_t>(blocks.height);
    auto* seen = static_cast<std::uint8_t*>(arena_allocate(arena, row_bytes * rows_kept));
    if (seen == nullptr) return false;
    if (!upright_rows) put_seen_rgb(picture, seen);
    const std::size_t sample_row_bytes = static_cast<std::size_t>(picture.width) * bytes_per_sample(picture.layout);
    for (std::int32_t y = 0; y < blocks.height; ++y) {
        if (upright_rows) {
            put_seen_row(picture.layout, picture.samples + static_cast<std::size_t>(y) * sample_row_bytes,
                         picture.width, seen);
        }
        take_row(blocks, y, upright_rows ? seen : seen + static_cast<std::size_t>(y) * row_bytes);
    }
    return finish_block_means(blocks);
}

// A picture decoded larger than the planes, a JPEG at an eighth of its size
// or an interlaced PNG: reduced as shown, into three bytes a pixel.
bool reduce_shown_picture(DecodeArena& arena, DecodedPicture& picture, int factor) {
    const std::int32_t width = shown_width(picture);
    const std::int32_t height = shown_height(picture);
    BlockMeans blocks{};
    if (!start_block_means(blocks, arena, width, height, factor) || !take_seen_rows(arena, picture, blocks)) {
        return false;
    }
    picture = {picture.stored_width,
               picture.stored_height,
               reduced_side(width, factor),
               reduced_side(height, factor),
               picture.scale_eighths,
               factor,
               SampleLayout::rgb,
               upright,
               LargeReason::none,
               blocks.means};
    return true;
}

// Samples of red, green and blue are the stored rows the resampler reads.
void keep_decoded_rows(PictureReader& reader, const DecodedPicture& picture) {
    reader.decoder.form = PictureForm::stored_rows;
    reader.decoder.rows = rgb_rows_in_memory(picture.width, picture.height, picture.samples);
}

PictureRefusal refusal_for(DecodeVerdict verdict, const platform::ByteSource& source) {
    // Bytes that could not be read are not a picture, however the rest looks.
    if (platform::source_failed(source)) return PictureRefusal::read_failed;
    switch (verdict) {
    case DecodeVerdict::decoded: return PictureRefusal::none;
    case DecodeVerdict::too_large: return PictureRefusal::too_large;
    case DecodeVerdict::undecodable: break;
    }
    return PictureRefusal::undecodable;
}

JpegDecoder& jpeg_decoder_of(PictureReader& reader) {
    if (reader.decoder.jpeg == nullptr) reader.decoder.jpeg = make_jpeg_decoder();
    return *reader.decoder.jpeg;
}

// What a decoder leaves larger than the planes, a JPEG past an eighth or an
// interlaced PNG, is reduced as shown, by this factor.
int factor_as_shown(const DecodedPicture& picture) {
    return reduction_factor(shown_width(picture), shown_height(picture));
}

DecodeVerdict decode_encoded(PictureReader& reader, platform::ByteSource& source, PictureKind kind,
                             DecodedPicture& picture) {
    const DecodeVerdict verdict =
        kind == PictureKind::png
            ? decode_png(reader.decoder.arena, source, reader.decoder.whole_pictures, picture)
            : decode_jpeg(jpeg_decoder_of(reader), reader.decoder.arena, source, reader.decoder.whole_pictures, picture);
    if (verdict != DecodeVerdict::decoded) return verdict;
    const int factor = factor_as_shown(picture);
    if (factor == 1 || reduce_shown_picture(reader.decoder.arena, picture, factor)) return verdict;
    return DecodeVerdict::undecodable;
}

DecodeVerdict read_encoded_header(PictureReader& reader, platform::ByteSource& source, PictureKind kind,
                                  DecodedPicture& picture) {
    const DecodeVerdict verdict = kind == PictureKind::png
                                      ? read_png_header(reader.decoder.arena, source, picture)
                                      : read_jpeg_header(jpeg_decoder_of(reader), source, picture);
    if (verdict != DecodeVerdict::decoded) return verdict;
    const int factor = factor_as_shown(picture);
    if (factor > 1) {
        picture.reduction = factor;
        picture.width = reduced_side(picture.width, factor);
        picture.height = reduced_side(picture.height, factor);
    }
    return verdict;
}

}  // namespace

void put_seen_row(SampleLayout layout, const std::uint8_t* samples, std::int32_t width, std::uint8_t* rgb) {
    const DecodedPicture row{width, 1, width, 1, full_scale, 1, layout, upright, LargeReason::none, samples};
    put_seen_rgb(row, rgb);
}

PictureRefusal read_encoded_picture(PictureReader& reader, platform::ByteSource& source, PictureKind kind,
                                    ColorPlanes& planes, PictureTarget target) {
    reader.palette.file_entries = 0;
    reader.palette.highest_index = -1;
    reset_arena(reader.decoder.arena);
    DecodedPicture picture{};
    const PictureRefusal refusal = refusal_for(decode_encoded(reader, source, kind, picture), source);
    if (refusal != PictureRefusal::none) return refusal;
    if (target == PictureTarget::planes_or_rows && picture.layout == SampleLayout::rgb &&
        picture.orientation == upright) {
        keep_decoded_rows(reader, picture);
    } else {
        put_samples(planes, picture);
    }
    return PictureRefusal::none;
}

PictureRefusal inspect_encoded_picture(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts) {
    source.read_bytes = platform::source_block_bytes;
    reset_arena(reader.decoder.arena);
    DecodedPicture picture{};
    const PictureRefusal refusal = refusal_for(read_encoded_header(reader, source, facts.kind, picture), source);
    facts.width = picture.stored_width;
    facts.height = picture.stored_height;
    facts.large = picture.large;
    facts.scale_eighths = picture.scale_eighths;
    facts.reduction = picture.reduction;
    facts.orientation = picture.orientation;
    facts.loaded_width = shown_width(picture);
    facts.loaded_height = shown_height(picture);
    return refusal;
}

}  // namespace cgreel::picture
