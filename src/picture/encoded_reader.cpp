// PNG and JPEG pictures: decoded whole from the file's blocks into the
// reader's arena, then laid into the planes, or kept as stored rows when
// they are three bytes a pixel.
#include "picture/encoded_decoders.hpp"
#include "picture/picture_reader.hpp"

namespace cgreel::picture {

bool fits_the_planes(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && height <= max_picture_pixels / width;
}

namespace {

// Adobe's inks are stored inverted, so that a channel is its ink's
// complement seen through black's.
std::uint8_t through_black(unsigned ink, unsigned black) { return static_cast<std::uint8_t>((ink * black + 127) / 255); }

// Four bytes a pixel, the fourth seen through by the other three.
template <std::uint8_t (*seen)(unsigned, unsigned)>
void put_seen_through_fourth(ColorPlanes& planes, const std::uint8_t* s, std::size_t pixels) {
    for (std::size_t k = 0; k < pixels; ++k, s += 4) {
        planes.red[k] = seen(s[0], s[3]);
        planes.green[k] = seen(s[1], s[3]);
        planes.blue[k] = seen(s[2], s[3]);
    }
}

void put_samples(ColorPlanes& planes, const DecodedPicture& picture) {
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    const std::uint8_t* s = picture.samples;
    switch (picture.layout) {
    case SampleLayout::grey:
        for (std::size_t k = 0; k < pixels; ++k) planes.red[k] = planes.green[k] = planes.blue[k] = s[k];
        break;
    case SampleLayout::rgb:
        for (std::size_t k = 0; k < pixels; ++k, s += 3) {
            planes.red[k] = s[0];
            planes.green[k] = s[1];
            planes.blue[k] = s[2];
        }
        break;
    case SampleLayout::rgba: put_seen_through_fourth<on_white>(planes, s, pixels); break;
    case SampleLayout::cmyk: put_seen_through_fourth<through_black>(planes, s, pixels); break;
    }
    planes.width = picture.width;
    planes.height = picture.height;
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
    if (target == PictureTarget::planes_or_rows && picture.layout == SampleLayout::rgb) {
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
    facts.width = picture.width;
    facts.height = picture.height;
    return refusal;
}

}  // namespace cgreel::picture
