// PNG and JPEG pictures: decoded whole from the file's blocks into the
// reader's arena, then laid into the planes, or kept as stored rows when
// they are three bytes a pixel.
#include "picture/encoded_decoders.hpp"
#include "picture/exif_orientation.hpp"
#include "picture/picture_reader.hpp"

namespace cgreel::picture {

bool fits_the_planes(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && height <= max_picture_pixels / width;
}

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

void put_samples(ColorPlanes& planes, const DecodedPicture& picture) {
    switch (picture.layout) {
    case SampleLayout::grey:
        place_pixels(picture, 1, [&](std::size_t k, const std::uint8_t* s) {
            planes.red[k] = planes.green[k] = planes.blue[k] = s[0];
        });
        break;
    case SampleLayout::rgb:
        place_pixels(picture, 3, [&](std::size_t k, const std::uint8_t* s) {
            planes.red[k] = s[0];
            planes.green[k] = s[1];
            planes.blue[k] = s[2];
        });
        break;
    case SampleLayout::rgba:
        place_pixels(picture, 4, [&](std::size_t k, const std::uint8_t* s) {
            planes.red[k] = on_white(s[0], s[3]);
            planes.green[k] = on_white(s[1], s[3]);
            planes.blue[k] = on_white(s[2], s[3]);
        });
        break;
    case SampleLayout::cmyk:
        place_pixels(picture, 4, [&](std::size_t k, const std::uint8_t* s) {
            planes.red[k] = through_black(s[0], s[3]);
            planes.green[k] = through_black(s[1], s[3]);
            planes.blue[k] = through_black(s[2], s[3]);
        });
        break;
    }
    const bool sideways = turned_sideways(picture.orientation);
    planes.width = sideways ? picture.height : picture.width;
    planes.height = sideways ? picture.width : picture.height;
}

// Samples of red, green and blue are the stored rows the resampler reads.
void keep_decoded_rows(PictureReader& reader, const DecodedPicture& picture) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * bytes_per_stored_pixel;
    reader.form = PictureForm::stored_rows;
    reader.rows = {picture.width, picture.height, ChannelOrder::rgb, row_bytes, false, {0, picture.height},
                   picture.samples};
}

PictureRefusal refusal_for(DecodeVerdict verdict, const platform::ByteSource& source) {
    // Bytes that could not be read are not a picture, however the rest looks.
    if (platform::source_failed(source)) return PictureRefusal::read_failed;
    switch (verdict) {
    case DecodeVerdict::decoded: return PictureRefusal::none;
    case DecodeVerdict::too_large: return PictureRefusal::too_large;
    case DecodeVerdict::too_long: return PictureRefusal::encoded_too_long;
    case DecodeVerdict::undecodable: break;
    }
    return PictureRefusal::undecodable;
}

bool known_too_long(const platform::ByteSource& source) {
    return source.length != platform::unknown_length && source.length > max_encoded_file_bytes;
}

JpegDecoder& jpeg_decoder_of(PictureReader& reader) {
    if (reader.jpeg == nullptr) reader.jpeg = make_jpeg_decoder();
    return *reader.jpeg;
}

DecodeVerdict decode_encoded(PictureReader& reader, platform::ByteSource& source, PictureKind kind,
                             DecodedPicture& picture) {
    if (kind == PictureKind::png) return decode_png(reader.arena, source, picture);
    return decode_jpeg(jpeg_decoder_of(reader), reader.arena, source, picture);
}

DecodeVerdict read_encoded_header(PictureReader& reader, platform::ByteSource& source, PictureKind kind,
                                  DecodedPicture& picture) {
    if (kind == PictureKind::png) return read_png_header(reader.arena, source, picture);
    return read_jpeg_header(jpeg_decoder_of(reader), source, picture);
}

}  // namespace

PictureRefusal read_encoded_picture(PictureReader& reader, platform::ByteSource& source, PictureKind kind,
                                    ColorPlanes& planes, PictureTarget target) {
    reader.palette_entries = 0;
    reader.highest_index = -1;
    if (known_too_long(source)) return PictureRefusal::encoded_too_long;
    reset_arena(reader.arena);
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
    if (known_too_long(source)) return PictureRefusal::encoded_too_long;
    source.read_bytes = platform::source_block_bytes;
    reset_arena(reader.arena);
    DecodedPicture picture{};
    const PictureRefusal refusal = refusal_for(read_encoded_header(reader, source, facts.kind, picture), source);
    // The size a load gives: that of the picture as shown.
    const bool sideways = turned_sideways(picture.orientation);
    facts.width = sideways ? picture.height : picture.width;
    facts.height = sideways ? picture.width : picture.height;
    facts.orientation = picture.orientation;
    return refusal;
}

}  // namespace cgreel::picture
