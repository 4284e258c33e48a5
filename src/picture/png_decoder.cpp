// PNG through libspng, with every CRC checked and the file read to its IEND.
// Zlib's Adler-32 is not checked: with the CRC of every IDAT chunk read it
// finds nothing more, and it costs a quarter of the decoding.
#include <spng.h>

#include "picture/encoded_decoders.hpp"
#include "picture/exif_orientation.hpp"

namespace cgreel::picture {
namespace {

// libspng's allocation functions, and zlib's through them, take no context:
// the arena of the decode running on this thread is bound for exactly the
// length of one decode.
thread_local DecodeArena* bound_arena = nullptr;

struct ArenaBinding {
    explicit ArenaBinding(DecodeArena& arena) { bound_arena = &arena; }
    ~ArenaBinding() { bound_arena = nullptr; }
    ArenaBinding(const ArenaBinding&) = delete;
    ArenaBinding& operator=(const ArenaBinding&) = delete;
};

void* bound_allocate(std::size_t bytes) { return arena_allocate(*bound_arena, bytes); }
void* bound_reallocate(void* block, std::size_t bytes) { return arena_reallocate(*bound_arena, block, bytes); }
// libspng's contract: a context it makes this way starts zeroed, which is
// also why an index past a short palette gives black.
void* bound_allocate_zeroed(std::size_t count, std::size_t size) {
    return arena_allocate_zeroed(*bound_arena, count, size);
}
void bound_free(void* block) { arena_free(*bound_arena, block); }

spng_alloc arena_functions{bound_allocate, bound_reallocate, bound_allocate_zeroed, bound_free};

int read_from_source(spng_ctx*, void* user, void* destination, std::size_t length) {
    auto& input = *static_cast<EncodedInput*>(user);
    const std::size_t got = platform::read_source(*input.source, static_cast<std::uint8_t*>(destination), length);
    input.taken += got;
    if (platform::source_failed(*input.source) || input_too_long(input)) return SPNG_IO_ERROR;
    return got == length ? 0 : SPNG_IO_EOF;
}

// One decode's context, freed before the arena's memory is used again.
struct PngDecode {
    ArenaBinding binding;
    EncodedInput input;
    spng_ctx* context;
    PngDecode(DecodeArena& arena, platform::ByteSource& source)
        : binding(arena), input{&source, 0}, context(spng_ctx_new2(&arena_functions, SPNG_CTX_IGNORE_ADLER32)) {}
    ~PngDecode() { spng_ctx_free(context); }
    PngDecode(const PngDecode&) = delete;
    PngDecode& operator=(const PngDecode&) = delete;
};

DecodeVerdict refusal(const PngDecode& decode) {
    return input_too_long(decode.input) ? DecodeVerdict::too_long : DecodeVerdict::undecodable;
}

DecodeVerdict take_header(PngDecode& decode, DecodedPicture& picture) {
    if (decode.context == nullptr || spng_set_png_stream(decode.context, read_from_source, &decode.input) != 0) {
        return DecodeVerdict::undecodable;
    }
    spng_ihdr header{};
    if (spng_get_ihdr(decode.context, &header) != 0) return refusal(decode);
    picture.width = static_cast<std::int32_t>(header.width);
    picture.height = static_cast<std::int32_t>(header.height);
    picture.samples = nullptr;
    const bool has_alpha = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                           header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    picture.layout = has_alpha ? SampleLayout::rgba : SampleLayout::rgb;
    picture.orientation = upright;
    if (!fits_the_planes(header.width, header.height)) return DecodeVerdict::too_large;
    return DecodeVerdict::decoded;
}

// Rows in the order the file stores them, an interlaced picture's passes
// each put where they go.
bool decode_rows(spng_ctx* context, std::uint8_t* samples, std::size_t row_bytes) {
    int result = 0;
    do {
        spng_row_info row{};
        result = spng_get_row_info(context, &row);
        if (result != 0) break;
        result = spng_decode_row(context, samples + row.row_num * row_bytes, row_bytes);
    } while (result == 0);
    return result == SPNG_EOI;
}

}  // namespace

DecodeVerdict read_png_header(DecodeArena& arena, platform::ByteSource& source, DecodedPicture& picture) {
    PngDecode decode(arena, source);
    return take_header(decode, picture);
}

DecodeVerdict decode_png(DecodeArena& arena, platform::ByteSource& source, DecodedPicture& picture) {
    PngDecode decode(arena, source);
    DecodeVerdict verdict = take_header(decode, picture);
    if (verdict != DecodeVerdict::decoded) return verdict;
    spng_trns transparency{};
    if (spng_get_trns(decode.context, &transparency) == 0) picture.layout = SampleLayout::rgba;
    const int format = picture.layout == SampleLayout::rgba ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const int flags = SPNG_DECODE_PROGRESSIVE | (picture.layout == SampleLayout::rgba ? SPNG_DECODE_TRNS : 0);
    std::size_t image_bytes = 0;
    if (spng_decode_image(decode.context, nullptr, 0, format, flags) != 0 ||
        spng_decoded_image_size(decode.context, format, &image_bytes) != 0) {
        return refusal(decode);
    }
    auto* samples = static_cast<std::uint8_t*>(arena_allocate(arena, image_bytes));
    if (samples == nullptr) return DecodeVerdict::undecodable;
    const std::size_t row_bytes = image_bytes / static_cast<std::size_t>(picture.height);
    if (!decode_rows(decode.context, samples, row_bytes) || spng_decode_chunks(decode.context) != 0) {
        return refusal(decode);
    }
    picture.samples = samples;
    return DecodeVerdict::decoded;
}

}  // namespace cgreel::picture
