// JPEG through libjpeg-turbo's libjpeg API. Every fatal error of the
// library comes back through error_exit, which may not return: it jumps
// back into the one guarded step that called the library, whose frames hold
// nothing that needs destroying.
//
// libjpeg keeps a file's quantisation and Huffman tables for the next file
// it decodes, as abbreviated streams need: a damaged file that lacks one
// would take the last picture's instead of refusing or taking the standard
// one, and a picture would depend on the pictures read before it. So each
// file gets a decompressor of its own; only its surroundings (the error
// handler, the source) are made once.
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "picture/encoded_decoders.hpp"
#include "picture/exif_orientation.hpp"

namespace cgreel::picture {

// Without an explicit limit, the JPEGMEM variable of the user's environment
// would decide which pictures load.
constexpr long jpeg_memory_limit = 256L << 20;

// Read at a time by jpeg_read_scanlines: enough for any upsampling's rows.
constexpr int rows_per_read = 4;

struct JpegSource {
    jpeg_source_mgr manager;
    platform::ByteSource* bytes;
};

// The most an APP1 segment holds after its length.
constexpr std::size_t max_segment_data = 65533;
constexpr int app1_marker = JPEG_APP0 + 1;

struct JpegDecoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    JpegSource source;
    std::jmp_buf failed;
    bool created;  // info holds a decompressor
    // Of the file being read: its first EXIF segment's orientation.
    bool exif_seen;
    int orientation;
    std::uint8_t segment[max_segment_data];
};

namespace {

// The end of a file that ends early, as jpeg_mem_src gives it.
const JOCTET fake_end_of_image[] = {0xFF, JPEG_EOI};

[[noreturn]] void leave_decoding(j_common_ptr info) {
    std::longjmp(static_cast<JpegDecoder*>(info->client_data)->failed, 1);
}

// A library never prints into the tool's console.
void keep_quiet(j_common_ptr) {}

JpegSource& source_of(j_decompress_ptr info) { return *reinterpret_cast<JpegSource*>(info->src); }

void start_source(j_decompress_ptr) {}
void end_source(j_decompress_ptr) {}

// The source's own block is handed to libjpeg as it is.
boolean fill_from_source(j_decompress_ptr info) {
    JpegSource& s = source_of(info);
    platform::ByteSource& bytes = *s.bytes;
    const std::size_t available = platform::fill_source(bytes);
    if (available == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        s.manager.next_input_byte = fake_end_of_image;
        s.manager.bytes_in_buffer = sizeof fake_end_of_image;
        return TRUE;
    }
    s.manager.next_input_byte = platform::source_bytes(bytes);
    s.manager.bytes_in_buffer = available;
    platform::consume_source(bytes, available);
    return TRUE;
}

// As libjpeg's own sources skip: past the end of the file, each refill is
// another fake end marker.
void skip_bytes(j_decompress_ptr info, long count) {
    jpeg_source_mgr& manager = source_of(info).manager;
    if (count <= 0) return;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        fill_from_source(info);
    }
    manager.next_input_byte += count;
    manager.bytes_in_buffer -= static_cast<std::size_t>(count);
}

JpegDecoder& decoder_of(j_decompress_ptr info) { return *static_cast<JpegDecoder*>(info->client_data); }

// The source never suspends, so a byte is always there: the file's, or a
// fake end marker's.
JOCTET next_byte(j_decompress_ptr info) {
    jpeg_source_mgr& manager = source_of(info).manager;
    if (manager.bytes_in_buffer == 0) fill_from_source(info);
    --manager.bytes_in_buffer;
    return *manager.next_input_byte++;
}

// An APP1 segment, taken as libjpeg passes over it, the same bytes in the
// same order: the first that holds EXIF data gives the orientation, and no
// more of any is kept than one segment's room.
boolean read_app1(j_decompress_ptr info) {
    JpegDecoder& decoder = decoder_of(info);
    const unsigned high = next_byte(info);
    const long length = static_cast<long>(high << 8 | next_byte(info)) - 2;
    if (length <= 0) return TRUE;
    if (decoder.exif_seen) {
        skip_bytes(info, length);
        return TRUE;
    }
    const auto size = static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < size; ++i) decoder.segment[i] = next_byte(info);
    decoder.exif_seen = holds_exif(decoder.segment, size);
    decoder.orientation = orientation_of_exif(decoder.segment, size);
    return TRUE;
}

void attach_source(JpegDecoder& decoder, platform::ByteSource& source) {
    JpegSource& s = decoder.source;
    s.manager.init_source = start_source;
    s.manager.fill_input_buffer = fill_from_source;
    s.manager.skip_input_data = skip_bytes;
    s.manager.resync_to_restart = jpeg_resync_to_restart;
    s.manager.term_source = end_source;
    s.manager.next_input_byte = nullptr;
    s.manager.bytes_in_buffer = 0;
    s.bytes = &source;
    decoder.info.src = &s.manager;
}

// The guarded steps. Each runs the library with nothing of C++ in scope.
using JpegStep = void (*)(JpegDecoder&, void*);

bool run_guarded(JpegDecoder& decoder, JpegStep step, void* context) {
    if (setjmp(decoder.failed) != 0) return false;
    step(decoder, context);
    return true;
}

void create_step(JpegDecoder& decoder, void*) {
    jpeg_create_decompress(&decoder.info);
    jpeg_set_marker_processor(&decoder.info, app1_marker, read_app1);
}
void header_step(JpegDecoder& decoder, void*) { jpeg_read_header(&decoder.info, TRUE); }
void start_step(JpegDecoder& decoder, void*) { jpeg_start_decompress(&decoder.info); }
void finish_step(JpegDecoder& decoder, void*) { jpeg_finish_decompress(&decoder.info); }
void output_size_step(JpegDecoder& decoder, void*) { jpeg_calc_output_dimensions(&decoder.info); }

struct RowsRead {
    std::uint8_t* samples;
    std::size_t row_bytes;
    bool stalled;
};

void rows_step(JpegDecoder& decoder, void* context) {
    auto& out = *static_cast<RowsRead*>(context);
    jpeg_decompress_struct& info = decoder.info;
    JSAMPROW rows[rows_per_read];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = info.output_height - first < rows_per_read ? info.output_height - first
                                                                             : JDIMENSION{rows_per_read};
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = out.samples + (first + i) * out.row_bytes;
        if (jpeg_read_scanlines(&info, rows, count) == 0) {
            // Only a suspending source reads no rows, and this one never
            // suspends; a decoder that did would loop for ever.
            out.stalled = true;
            return;
        }
    }
}

SampleLayout layout_for(J_COLOR_SPACE stored) {
    switch (stored) {
    case JCS_GRAYSCALE: return SampleLayout::grey;
    case JCS_CMYK:
    case JCS_YCCK: return SampleLayout::cmyk;
    default: return SampleLayout::rgb;
    }
}

J_COLOR_SPACE output_space(SampleLayout layout) {
    switch (layout) {
    case SampleLayout::grey: return JCS_GRAYSCALE;
    case SampleLayout::cmyk: return JCS_CMYK;
    default: return JCS_RGB;
    }
}

void destroy_decompressor(JpegDecoder& decoder) {
    if (decoder.created) jpeg_destroy_decompress(&decoder.info);
    decoder.created = false;
}

// A decompressor that knows no table yet.
bool create_decompressor(JpegDecoder& decoder) {
    destroy_decompressor(decoder);
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = leave_decoding;
    decoder.errors.output_message = keep_quiet;
    decoder.info.client_data = &decoder;
    decoder.exif_seen = false;
    decoder.orientation = upright;
    if (!run_guarded(decoder, create_step, nullptr)) return false;
    decoder.created = true;
    decoder.info.mem->max_memory_to_use = jpeg_memory_limit;
    return true;
}

DecodeVerdict refuse(JpegDecoder& decoder, DecodeVerdict verdict) {
    destroy_decompressor(decoder);
    return verdict;
}

// What a file of several scans keeps until its last: every block of every
// component, a component's blocks rounded up to whole units of its sampling.
std::int64_t coefficient_bytes(const jpeg_decompress_struct& info) {
    constexpr std::int64_t block_side = DCTSIZE;
    constexpr std::int64_t block_bytes = DCTSIZE2 * sizeof(JCOEF);
    const auto round_up = [](std::int64_t value, std::int64_t unit) { return ceil_div(value, unit) * unit; };
    std::int64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const std::int64_t across = ceil_div(std::int64_t{info.image_width} * component.h_samp_factor,
                                             block_side * info.max_h_samp_factor);
        const std::int64_t down = ceil_div(std::int64_t{info.image_height} * component.v_samp_factor,
                                           block_side * info.max_v_samp_factor);
        bytes += round_up(across, component.h_samp_factor) * round_up(down, component.v_samp_factor) * block_bytes;
    }
    return bytes;
}

LargeReason why_too_large(jpeg_decompress_struct& info) {
    const LargeReason reason = too_large_to_read(info.image_width, info.image_height);
    if (reason != LargeReason::none) return reason;
    if (jpeg_has_multiple_scans(&info) && coefficient_bytes(info) > max_coefficient_bytes) {
        return LargeReason::coefficients;
    }
    return LargeReason::none;
}

// The settings every file decodes with, and the scale that brings it
// within the planes, or as near as an eighth does.
void choose_output(jpeg_decompress_struct& info, DecodedPicture& picture) {
    info.out_color_space = output_space(picture.layout);
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.do_block_smoothing = TRUE;
    picture.scale_eighths = fits_the_planes(info.image_width, info.image_height)
                                ? full_scale
                                : jpeg_scale_eighths(info.image_width, info.image_height);
    info.scale_num = static_cast<unsigned>(picture.scale_eighths);
    info.scale_denom = full_scale;
}

// The header, read and checked; the decoder is left ready to start, with
// the picture's size that of its output.
DecodeVerdict take_header(JpegDecoder& decoder, platform::ByteSource& source, DecodedPicture& picture) {
    if (!create_decompressor(decoder)) return DecodeVerdict::undecodable;
    attach_source(decoder, source);
    if (!run_guarded(decoder, header_step, nullptr)) return refuse(decoder, DecodeVerdict::undecodable);
    jpeg_decompress_struct& info = decoder.info;
    picture.stored_width = picture.width = static_cast<std::int32_t>(info.image_width);
    picture.stored_height = picture.height = static_cast<std::int32_t>(info.image_height);
    picture.scale_eighths = full_scale;
    picture.reduction = 1;
    picture.layout = layout_for(info.jpeg_color_space);
    picture.orientation = decoder.orientation;
    picture.samples = nullptr;
    picture.large = why_too_large(info);
    if (picture.large != LargeReason::none) return refuse(decoder, DecodeVerdict::too_large);
    choose_output(info, picture);
    if (!run_guarded(decoder, output_size_step, nullptr)) return refuse(decoder, DecodeVerdict::undecodable);
    picture.width = static_cast<std::int32_t>(info.output_width);
    picture.height = static_cast<std::int32_t>(info.output_height);
    return DecodeVerdict::decoded;
}

}  // namespace

void JpegDecoderDeleter::operator()(JpegDecoder* decoder) const {
    destroy_decompressor(*decoder);
    delete decoder;
}

JpegDecoderHandle make_jpeg_decoder() { return JpegDecoderHandle(new JpegDecoder{}); }

DecodeVerdict read_jpeg_header(JpegDecoder& decoder, platform::ByteSource& source, DecodedPicture& picture) {
    const DecodeVerdict verdict = take_header(decoder, source, picture);
    destroy_decompressor(decoder);
    return verdict;
}

DecodeVerdict decode_jpeg(JpegDecoder& decoder, DecodeArena& arena, platform::ByteSource& source,
                          std::mutex* whole_pictures, DecodedPicture& picture) {
    const DecodeVerdict verdict = take_header(decoder, source, picture);
    if (verdict != DecodeVerdict::decoded) return verdict;
    jpeg_decompress_struct& info = decoder.info;
    const std::unique_lock<std::mutex> held = hold_for_whole_picture(
        whole_pictures, jpeg_has_multiple_scans(&info) && !fits_the_planes(info.image_width, info.image_height));
    if (!run_guarded(decoder, start_step, nullptr)) return refuse(decoder, DecodeVerdict::undecodable);
    const std::size_t row_bytes = static_cast<std::size_t>(info.output_width) * bytes_per_sample(picture.layout);
    RowsRead rows{static_cast<std::uint8_t*>(arena_allocate(arena, row_bytes * info.output_height)), row_bytes,
                  false};
    if (rows.samples == nullptr) return refuse(decoder, DecodeVerdict::undecodable);
    if (!run_guarded(decoder, rows_step, &rows) || rows.stalled) return refuse(decoder, DecodeVerdict::undecodable);
    if (!run_guarded(decoder, finish_step, nullptr)) return refuse(decoder, DecodeVerdict::undecodable);
    destroy_decompressor(decoder);
    picture.samples = rows.samples;
    return DecodeVerdict::decoded;
}

}  // namespace cgreel::picture
