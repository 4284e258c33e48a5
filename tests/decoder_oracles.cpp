/*
 * Turns a whole picture file in memory into the RGB pixels a viewer would see, through libjpeg,
 * libspng or TurboJPEG, and compresses test JPEGs from a recipe. Each decoder reads the header
 * first and stops there when the picture is past the pixel limit; otherwise its samples go through
 * decoded(). Both libjpeg directions share one pattern: a run struct owns the library's state, a
 * guarded function calls setjmp, and the error callback finds the struct through client_data and
 * jumps back. The error manager and client_data must therefore be set before the guarded call.
 */
#include "decoder_oracles.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <spng.h>
#if defined(CGREEL_HAVE_DECODERS)
#include <turbojpeg.h>
#endif

namespace decoder_oracles {
namespace {

// The tool's: without a limit of its own, libjpeg would take the JPEGMEM
// variable of whoever runs the tests.
constexpr long libjpeg_memory_limit = 256L << 20;

// Multiplied in 64 bits: 65536 x 65536 is 4,294,967,296 here, where 32 bits would wrap to 0. A
// picture of exactly the limit still passes.
bool past_limit(std::int64_t width, std::int64_t height) { return width * height > tool_pixel_limit; }

// The byte layout of one pixel. The inks of cmyk are inverted, 255 meaning no ink, which is why
// through_black can multiply them.
enum class SampleKind { grey, rgb, rgba, cmyk };

std::uint8_t channel(int value) { return static_cast<std::uint8_t>(value); }
// Adding 127 before the division rounds to the nearest. Black at alpha 128 gives (0 + 255 * 127 +
// 127) / 255 = 127; alpha 0 gives 255 whatever the colour.
std::uint8_t on_white(int c, int a) { return channel((c * a + 255 * (255 - a) + 127) / 255); }
// An ink of 200 under a black of 128 gives (25600 + 127) / 255 = 100. A black of 255 leaves the
// ink as it is, and 0 makes the channel black.
std::uint8_t through_black(int ink, int black) { return channel((ink * black + 127) / 255); }

Rgb shown_pixel(const std::uint8_t* s, SampleKind kind) {
    switch (kind) {
    case SampleKind::grey: return {s[0], s[0], s[0]};
    case SampleKind::rgb: return {s[0], s[1], s[2]};
    case SampleKind::rgba: return {on_white(s[0], s[3]), on_white(s[1], s[3]), on_white(s[2], s[3])};
    case SampleKind::cmyk: return {through_black(s[0], s[3]), through_black(s[1], s[3]), through_black(s[2], s[3])};
    }
    return {};
}

// Must agree with the highest index shown_pixel reads for each kind; the default covers rgba and
// cmyk.
std::size_t sample_bytes(SampleKind kind) {
    switch (kind) {
    case SampleKind::grey: return 1;
    case SampleKind::rgb: return 3;
    default: return 4;
    }
}

// Walks the samples in steps of one pixel, so the rows must be packed without padding, top row
// first. Width and height are passed on without being compared with the number of samples.
OracleResult decoded(int width, int height, const std::vector<std::uint8_t>& samples, SampleKind kind) {
    OracleResult result{OracleOutcome::decoded, width, height, {}};
    const std::size_t step = sample_bytes(kind);
    result.pixels.reserve(samples.size() / step);
    // Stops before a last pixel that is not whole, so shown_pixel never reads past the end.
    for (std::size_t i = 0; i + step <= samples.size(); i += step) {
        result.pixels.push_back(shown_pixel(&samples[i], kind));
    }
    return result;
}

// A refusal keeps the size 0 x 0; only a stop at the pixel limit passes on the size the header
// named.
OracleResult not_decoded(OracleOutcome outcome, int width = 0, int height = 0) { return {outcome, width, height, {}}; }

// ---------------------------------------------------------------- libjpeg

struct LibjpegRun {
    // Zeroed, so that the destructor finds no memory manager to release when libjpeg was never set
    // up.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // Filled by decode_guarded, and a valid target only as long as that call has not returned.
    std::jmp_buf failed{};
    // Kept here and not in run_libjpeg, since a longjmp out of that frame would skip the vector's
    // destructor.
    std::vector<std::uint8_t> samples;
    // Tells the early return at the pixel limit from a full decode; decode_guarded gives true for
    // both.
    bool stopped_at_header = false;
    LibjpegRun() = default;
    // A copy would leave err and client_data pointing into the struct it was copied from.
    LibjpegRun(const LibjpegRun&) = delete;
    LibjpegRun& operator=(const LibjpegRun&) = delete;
    ~LibjpegRun() { jpeg_destroy_decompress(&info); }
};

// libjpeg requires that error_exit does not return, so the jump goes back to the setjmp in
// decode_guarded.
[[noreturn]] void leave_libjpeg(j_common_ptr info) {
    std::longjmp(static_cast<LibjpegRun*>(info->client_data)->failed, 1);
}

// Drops libjpeg's messages. Warnings do not stop a decode, so a file with slight damage still
// yields pixels.
void keep_quiet(j_common_ptr) {}

// libjpeg turns YCCK into CMYK but neither of them into RGB, so inks stay inks here and
// shown_pixel does the rest.
J_COLOR_SPACE shown_space(J_COLOR_SPACE stored) {
    switch (stored) {
    case JCS_GRAYSCALE: return JCS_GRAYSCALE;
    case JCS_CMYK:
    case JCS_YCCK: return JCS_CMYK;
    default: return JCS_RGB;
    }
}

SampleKind kind_of(J_COLOR_SPACE shown) {
    switch (shown) {
    case JCS_GRAYSCALE: return SampleKind::grey;
    case JCS_CMYK: return SampleKind::cmyk;
    default: return SampleKind::rgb;
    }
}

// libjpeg's errors jump out of this frame: nothing in it has a destructor.
void run_libjpeg(LibjpegRun& run, const Bytes& file) {
    jpeg_decompress_struct& info = run.info;
    jpeg_create_decompress(&info);
    // Set after jpeg_create_decompress, which makes the memory manager that holds this limit.
    info.mem->max_memory_to_use = libjpeg_memory_limit;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Checked before jpeg_start_decompress and before samples is sized, so a huge header costs no
    // memory.
    if (past_limit(info.image_width, info.image_height)) {
        run.stopped_at_header = true;
        return;
    }
    // These settings must follow jpeg_read_header, which fills in defaults and would overwrite
    // earlier values.
    info.out_color_space = shown_space(info.jpeg_color_space);
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.do_block_smoothing = TRUE;
    jpeg_start_decompress(&info);
    // The output width and component count are settled only by jpeg_start_decompress.
    const std::size_t row_bytes = std::size_t{info.output_width} * static_cast<std::size_t>(info.output_components);
    run.samples.resize(row_bytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = run.samples.data() + row_bytes * info.output_scanline;
        // A memory source never suspends.
        if (jpeg_read_scanlines(&info, &row, 1) != 1) std::longjmp(run.failed, 1);
    }
    jpeg_finish_decompress(&info);
}

bool decode_guarded(LibjpegRun& run, const Bytes& file) {
    // setjmp gives 0 at first and 1 after a jump from leave_libjpeg. Nothing is declared in this
    // frame, so no local can be left indeterminate by the jump.
    if (setjmp(run.failed) != 0) return false;
    run_libjpeg(run, file);
    return true;
}

// ---------------------------------------------------------------- libspng

struct SpngContext {
    // Adler-32 checksums are ignored, so a PNG wrong only there still decodes. The context is null
    // when it could not be made, which decode_with_libspng checks.
    spng_ctx* context = spng_ctx_new(SPNG_CTX_IGNORE_ADLER32);
    SpngContext() = default;
    SpngContext(const SpngContext&) = delete;
    SpngContext& operator=(const SpngContext&) = delete;
    ~SpngContext() { spng_ctx_free(context); }
};

// Covers the colour types with an alpha channel of their own; transparency from a tRNS chunk is
// looked up by the caller.
bool has_alpha(const spng_ihdr& header) {
    return header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
}

// ---------------------------------------------------------------- TurboJPEG

#if defined(CGREEL_HAVE_DECODERS)
struct TurboHandle {
    tjhandle handle = tjInitDecompress();
    TurboHandle() = default;
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
    ~TurboHandle() { tjDestroy(handle); }
};

// The pitch of 0 means rows without padding, as decoded() needs. samples must already hold width *
// height pixels of the format.
int turbo_decompress(TurboHandle& turbo, const Bytes& file, std::vector<std::uint8_t>& samples, int width, int height,
                     int format, int flags) {
    return tjDecompress2(turbo.handle, file.data(), static_cast<unsigned long>(file.size()), samples.data(), width, 0,
                         height, format, flags);
}

// What TurboJPEG 2.1.5 was seen to do, with TJFLAG_STOPONWARNING off:
// tjDecompress2 returns -1 after a libjpeg warning too (a file cut in its
// entropy data: -1, TJERR_WARNING, "Premature end of JPEG file", every row
// decoded), as it does after a fatal error (an unknown marker before the
// end: -1, TJERR_FATAL). Once a warning was given, tjGetErrorCode stays
// TJERR_WARNING even when a fatal error followed (stray bytes between
// segments, then an unknown marker: TJERR_WARNING, the marker's message).
// Neither the return value nor the code tells such a file from one with
// warnings alone; the message does: after warnings alone it is the first
// warning's (libjpeg passes on only the first), which a run that stops at
// the first warning gives again, and after a fatal error it is the error's.
bool stopped_by_fatal_error(TurboHandle& turbo, const Bytes& file, int width, int height, int format) {
    // A fatal code settles it at once; only a warning code needs the second run below.
    if (tjGetErrorCode(turbo.handle) == TJERR_FATAL) return true;
    // Held as a string, so that the last line compares texts and not two pointers.
    const std::string last_message = tjGetErrorStr2(turbo.handle);
    TurboHandle again;
    std::vector<std::uint8_t> scratch(std::size_t(width) * std::size_t(height) * std::size_t(tjPixelSize[format]));
    // The return value is of no use here, since only the message this run leaves behind is
    // compared.
    turbo_decompress(again, file, scratch, width, height, format, TJFLAG_STOPONWARNING);
    return last_message != tjGetErrorStr2(again.handle);
}
#endif

// ---------------------------------------------------------------- compressor

struct CompressRun {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed{};
    // Null and 0 make jpeg_mem_dest allocate the buffer itself, with malloc; the struct then owns
    // it.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    CompressRun() = default;
    CompressRun(const CompressRun&) = delete;
    CompressRun& operator=(const CompressRun&) = delete;
    ~CompressRun() {
        jpeg_destroy_compress(&info);
        // jpeg_destroy_compress does not release the memory destination's buffer, so it is freed
        // here.
        std::free(out);
    }
};

[[noreturn]] void leave_compressor(j_common_ptr info) {
    std::longjmp(static_cast<CompressRun*>(info->client_data)->failed, 1);
}

int components_of(JpegColours colours) {
    switch (colours) {
    case JpegColours::grey: return 1;
    case JpegColours::ycbcr: return 3;
    default: return 4;
    }
}

// Each channel its own slope, so that a swap of two shows; black varies
// too, so that the inks' formula does.
std::vector<std::uint8_t> drawn_samples(const JpegRecipe& recipe) {
    const int components = components_of(recipe.colours);
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < recipe.height; ++y) {
        for (int x = 0; x < recipe.width; ++x) {
            // The pixel at x = 1, y = 0 gets 13, 254, 5 and 246; values outside 0 to 255 wrap
            // through the mask below, as -11 does to 245.
            const int values[4] = {13 * x + y, 255 - 14 * y - x, 7 * x * y + 40 * y + 5 * x, 255 - 9 * x - 5 * y};
            for (int c = 0; c < components; ++c) {
                // A fill counts only when it has exactly one sample per component; with any other
                // length the drawn values are used.
                const bool filled = recipe.fill.size() == std::size_t(components);
                samples.push_back(filled ? recipe.fill[std::size_t(c)] : static_cast<std::uint8_t>(values[c] & 0xFF));
            }
        }
    }
    return samples;
}

J_COLOR_SPACE file_space(JpegColours colours) {
    switch (colours) {
    case JpegColours::grey: return JCS_GRAYSCALE;
    case JpegColours::ycbcr: return JCS_YCbCr;
    case JpegColours::cmyk: return JCS_CMYK;
    case JpegColours::ycck: return JCS_YCCK;
    }
    return JCS_UNKNOWN;
}

// The space of the samples handed in, as opposed to file_space, the one stored: libjpeg converts
// RGB to YCbCr and CMYK to YCCK on the way.
J_COLOR_SPACE drawn_space(JpegColours colours) {
    switch (colours) {
    case JpegColours::grey: return JCS_GRAYSCALE;
    case JpegColours::ycbcr: return JCS_RGB;
    default: return JCS_CMYK;
    }
}

// libjpeg's errors jump out of this frame: nothing in it has a destructor.
void run_compressor(CompressRun& run, const JpegRecipe& recipe, std::vector<std::uint8_t>& samples) {
    jpeg_compress_struct& info = run.info;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &run.out, &run.out_size);
    info.image_width = static_cast<JDIMENSION>(recipe.width);
    info.image_height = static_cast<JDIMENSION>(recipe.height);
    info.input_components = components_of(recipe.colours);
    info.in_color_space = drawn_space(recipe.colours);
    // Reads in_color_space, so that must be set by now, and resets the parameters changed below.
    jpeg_set_defaults(&info);
    // For CMYK and YCCK this also has libjpeg write Adobe's marker.
    jpeg_set_colorspace(&info, file_space(recipe.colours));
    jpeg_set_quality(&info, recipe.quality, TRUE);
    // Follows jpeg_set_colorspace, which sets sampling factors of its own. A grey picture keeps
    // libjpeg's.
    if (info.num_components > 1) {
        info.comp_info[0].h_samp_factor = recipe.horizontal_sampling;
        info.comp_info[0].v_samp_factor = recipe.vertical_sampling;
    }
    // The scan script depends on the component count and colour space, so both must be final here.
    if (recipe.coding == JpegCoding::progressive) jpeg_simple_progression(&info);
    if (recipe.coding == JpegCoding::arithmetic) info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    const std::size_t row_bytes = std::size_t(recipe.width) * std::size_t(info.input_components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = samples.data() + row_bytes * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what is still buffered; run.out and run.out_size describe the finished file only
    // after this.
    jpeg_finish_compress(&info);
}

bool compress_guarded(CompressRun& run, const JpegRecipe& recipe, std::vector<std::uint8_t>& samples) {
    if (setjmp(run.failed) != 0) return false;
    run_compressor(run, recipe, samples);
    return true;
}

}  // namespace

std::string outcome_name(OracleOutcome outcome) {
    switch (outcome) {
    case OracleOutcome::decoded: return "decoded";
    case OracleOutcome::refused: return "refused";
    case OracleOutcome::past_pixel_limit: return "past the pixel limit";
    }
    return "?";
}

OracleResult decode_with_libjpeg(const Bytes& file) {
    LibjpegRun run;
    // Must come before jpeg_create_decompress, which can already report an error.
    run.info.err = jpeg_std_error(&run.errors);
    run.errors.error_exit = leave_libjpeg;
    run.errors.output_message = keep_quiet;
    run.info.client_data = &run;
    // After an error the rows decoded so far are discarded: the picture is refused whole.
    if (!decode_guarded(run, file)) return not_decoded(OracleOutcome::refused);
    const auto width = static_cast<int>(run.info.image_width);
    const auto height = static_cast<int>(run.info.image_height);
    if (run.stopped_at_header) return not_decoded(OracleOutcome::past_pixel_limit, width, height);
    return decoded(width, height, run.samples, kind_of(run.info.out_color_space));
}

OracleResult decode_with_libspng(const Bytes& file) {
    SpngContext png;
    spng_ihdr header{};
    if (png.context == nullptr || spng_set_png_buffer(png.context, file.data(), file.size()) != 0 ||
        spng_get_ihdr(png.context, &header) != 0) {
        return not_decoded(OracleOutcome::refused);
    }
    const auto width = static_cast<int>(header.width);
    const auto height = static_cast<int>(header.height);
    if (past_limit(header.width, header.height)) return not_decoded(OracleOutcome::past_pixel_limit, width, height);
    spng_trns transparency{};
    // A tRNS chunk can give a palette, grey or RGB picture transparency, so its presence also asks
    // for RGBA.
    const bool alpha = has_alpha(header) || spng_get_trns(png.context, &transparency) == 0;
    const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    std::size_t image_bytes = 0;
    if (spng_decoded_image_size(png.context, format, &image_bytes) != 0) return not_decoded(OracleOutcome::refused);
    std::vector<std::uint8_t> samples(image_bytes);
    // The second call reads the chunks after the image data, so damage there refuses the picture
    // too.
    if (spng_decode_image(png.context, samples.data(), samples.size(), format, alpha ? SPNG_DECODE_TRNS : 0) != 0 ||
        spng_decode_chunks(png.context) != 0) {
        return not_decoded(OracleOutcome::refused);
    }
    return decoded(width, height, samples, alpha ? SampleKind::rgba : SampleKind::rgb);
}

#if defined(CGREEL_HAVE_DECODERS)
OracleResult decode_with_turbojpeg(const Bytes& file) {
    TurboHandle turbo;
    if (turbo.handle == nullptr) return not_decoded(OracleOutcome::refused);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = -1;
    // -1 after a warning as well; the size is set only once the header was read.
    tjDecompressHeader3(turbo.handle, file.data(), static_cast<unsigned long>(file.size()), &width, &height,
                        &subsampling, &colourspace);
    // The return value of the header call is passed over; a size still at 0 is what shows that no
    // header was read.
    if (width <= 0 || height <= 0) return not_decoded(OracleOutcome::refused);
    if (past_limit(width, height)) return not_decoded(OracleOutcome::past_pixel_limit, width, height);
    const bool inks = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    const int format = inks ? TJPF_CMYK : TJPF_RGB;
    std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * std::size_t(tjPixelSize[format]));
    // A nonzero return alone does not refuse: after warnings only, the rows TurboJPEG filled are
    // kept.
    if (turbo_decompress(turbo, file, samples, width, height, format, 0) != 0 &&
        stopped_by_fatal_error(turbo, file, width, height, format)) {
        return not_decoded(OracleOutcome::refused);
    }
    return decoded(width, height, samples, inks ? SampleKind::cmyk : SampleKind::rgb);
}
#endif

Bytes compress_jpeg(const JpegRecipe& recipe) {
    // Drawn before the guarded call, so a jump out of the compressor skips no destructor of this
    // vector.
    std::vector<std::uint8_t> samples = drawn_samples(recipe);
    CompressRun run;
    run.info.err = jpeg_std_error(&run.errors);
    run.errors.error_exit = leave_compressor;
    run.errors.output_message = keep_quiet;
    run.info.client_data = &run;
    if (!compress_guarded(run, recipe, samples)) return {};
    // Copies the bytes before run's destructor frees the buffer.
    return Bytes(run.out, run.out + run.out_size);
}

}  // namespace decoder_oracles
