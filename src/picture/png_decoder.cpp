// PNG through libspng, with every CRC checked and the file read to its IEND.
// Zlib's Adler-32 is not checked: with the CRC of every IDAT chunk read it
// finds nothing more, and it costs a quarter of the decoding.
#include <spng.h>

#include "picture/block_means.hpp"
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
    auto& source = *static_cast<platform::ByteSource*>(user);
    const std::size_t got = platform::read_source(source, static_cast<std::uint8_t*>(destination), length);
    if (platform::source_failed(source)) return SPNG_IO_ERROR;
    return got == length ? 0 : SPNG_IO_EOF;
}

// One decode's context, freed before the arena's memory is used again.
struct PngDecode {
    ArenaBinding binding;
    platform::ByteSource& source;
    spng_ctx* context;
    PngDecode(DecodeArena& arena, platform::ByteSource& from)
        : binding(arena), source(from), context(spng_ctx_new2(&arena_functions, SPNG_CTX_IGNORE_ADLER32)) {}
    ~PngDecode() { spng_ctx_free(context); }
    PngDecode(const PngDecode&) = delete;
    PngDecode& operator=(const PngDecode&) = delete;
};

// The size the picture is decoded at: its own, or that of its block means.
LargeReason lay_out_size(const spng_ihdr& header, DecodedPicture& picture) {
    picture.stored_width = picture.width = static_cast<std::int32_t>(header.width);
    picture.stored_height = picture.height = static_cast<std::int32_t>(header.height);
    picture.reduction = 1;
    if (fits_the_planes(header.width, header.height)) return LargeReason::none;
    const LargeReason reason = too_large_to_read(header.width, header.height);
    if (reason != LargeReason::none) return reason;
    // Its passes each cover the whole picture, which is kept whole and
    // reduced once decoded.
    if (header.interlace_method != SPNG_INTERLACE_NONE) {
        const bool too_many = std::int64_t{header.width} * header.height > max_whole_reduced_pixels;
        return too_many ? LargeReason::interlaced : LargeReason::none;
    }
    picture.reduction = reduction_factor(header.width, header.height);
    picture.width = reduced_side(picture.stored_width, picture.reduction);
    picture.height = reduced_side(picture.stored_height, picture.reduction);
    return LargeReason::none;
}

DecodeVerdict take_header(PngDecode& decode, DecodedPicture& picture) {
    if (decode.context == nullptr || spng_set_png_stream(decode.context, read_from_source, &decode.source) != 0) {
        return DecodeVerdict::undecodable;
    }
    spng_ihdr header{};
    if (spng_get_ihdr(decode.context, &header) != 0) return DecodeVerdict::undecodable;
    picture.samples = nullptr;
    const bool has_alpha = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                           header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    picture.layout = has_alpha ? SampleLayout::rgba : SampleLayout::rgb;
    picture.scale_eighths = full_scale;
    picture.orientation = upright;
    picture.large = lay_out_size(header, picture);
    return picture.large == LargeReason::none ? DecodeVerdict::decoded : DecodeVerdict::too_large;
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

// Each row laid on white where it has alpha, then summed into its blocks.
bool reduce_rows(spng_ctx* context, DecodeArena& arena, DecodedPicture& picture) {
    BlockMeans blocks{};
    const bool alpha = picture.layout == SampleLayout::rgba;
    const auto width = static_cast<std::size_t>(picture.stored_width);
    const std::size_t row_bytes = width * bytes_per_sample(picture.layout);
    auto* row = static_cast<std::uint8_t*>(arena_allocate(arena, row_bytes));
    auto* seen = alpha ? static_cast<std::uint8_t*>(arena_allocate(arena, width * 3)) : row;
    if (row == nullptr || seen == nullptr ||
        !start_block_means(blocks, arena, picture.stored_width, picture.stored_height, picture.reduction)) {
        return false;
    }
    // libspng says SPNG_EOI of the last row, once it has decoded it.
    int result = 0;
    do {
        result = spng_decode_row(context, row, row_bytes);
        if (result != 0 && result != SPNG_EOI) return false;
        if (alpha) put_seen_row(picture.layout, row, picture.stored_width, seen);
        take_row(blocks, blocks.rows_taken, seen);
    } while (result == 0);
    if (!finish_block_means(blocks)) return false;
    picture.layout = SampleLayout::rgb;
    picture.samples = blocks.means;
    return true;
}

// The whole picture as decoded.
bool decode_whole(spng_ctx* context, DecodeArena& arena, int format, DecodedPicture& picture) {
    std::size_t image_bytes = 0;
    if (spng_decoded_image_size(context, format, &image_bytes) != 0) return false;
    auto* samples = static_cast<std::uint8_t*>(arena_allocate(arena, image_bytes));
    if (samples == nullptr) return false;
    if (!decode_rows(context, samples, image_bytes / static_cast<std::size_t>(picture.height))) return false;
    picture.samples = samples;
    return true;
}

}  // namespace

DecodeVerdict read_png_header(DecodeArena& arena, platform::ByteSource& source, DecodedPicture& picture) {
    PngDecode decode(arena, source);
    return take_header(decode, picture);
}

DecodeVerdict decode_png(DecodeArena& arena, platform::ByteSource& source, std::mutex* whole_pictures,
                         DecodedPicture& picture) {
    PngDecode decode(arena, source);
    const DecodeVerdict verdict = take_header(decode, picture);
    if (verdict != DecodeVerdict::decoded) return verdict;
    const std::unique_lock<std::mutex> held =
        hold_for_whole_picture(whole_pictures, !fits_the_planes(picture.width, picture.height));
    spng_trns transparency{};
    if (spng_get_trns(decode.context, &transparency) == 0) picture.layout = SampleLayout::rgba;
    const int format = picture.layout == SampleLayout::rgba ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const int flags = SPNG_DECODE_PROGRESSIVE | (picture.layout == SampleLayout::rgba ? SPNG_DECODE_TRNS : 0);
    if (spng_decode_image(decode.context, nullptr, 0, format, flags) != 0) return DecodeVerdict::undecodable;
    const bool decoded = picture.reduction > 1 ? reduce_rows(decode.context, arena, picture)
                                               : decode_whole(decode.context, arena, format, picture);
    if (!decoded || spng_decode_chunks(decode.context) != 0) return DecodeVerdict::undecodable;
    return DecodeVerdict::decoded;
}

}  // namespace cgreel::picture
