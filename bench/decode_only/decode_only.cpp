// The baseline of the whole-run benchmark's PNG and JPEG sets: the files
// named on the command line read into memory and decoded, one after another,
// by libspng and libjpeg-turbo with the settings the tool gives them, as a
// tool that did nothing but decode them would. It shares no code with the
// tool, so that a change to the tool's decoding never moves its own
// yardstick. The file's bytes and the decoded pixels each stay in one buffer
// from picture to picture, as the tool's working sets keep theirs: with fresh
// memory from the system for every picture, most of the time would go to the
// kernel handing out and clearing pages, which the tool does not pay.
// A picture larger than the tool's planes is decoded as the tool decodes it:
// a JPEG at the most eighths of its size that fit them (an eighth when none
// does), a PNG a row at a time through one row's room, unless it is
// interlaced; what the tool then does with the rows is its own work.
// It prints the sum of the middle byte of every decoded row, and ends with
// status 1 if any file could not be read or decoded.
//   cgreel_decode_only FILE...
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <spng.h>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr long jpeg_memory_limit = 256L * 1024 * 1024;
// The tool's colour planes, and the eighths a JPEG decodes at.
constexpr std::uint64_t plane_pixels = 2'097'152;
constexpr unsigned eighths_in_full = 8;
// Rows handed to jpeg_read_scanlines at a time; it returns fewer when its
// upsampler holds fewer.
constexpr std::size_t jpeg_rows_per_call = 16;
constexpr std::array<unsigned char, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<unsigned char, 3> jpeg_signature{0xff, 0xd8, 0xff};

template <std::size_t length>
bool starts_with(const Bytes& bytes, const std::array<unsigned char, length>& signature) {
    return bytes.size() >= length && std::equal(signature.begin(), signature.end(), bytes.begin());
}

bool read_whole_file(const char* path, Bytes& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    const bool sized = std::fseek(file, 0, SEEK_END) == 0;
    const long length = sized ? std::ftell(file) : -1;
    bool read = false;
    if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<std::size_t>(length));
        read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return read;
}

// Grown to the largest picture so far and never shrunk, so that its pages
// are touched by the system once.
unsigned char* room_for(Bytes& pixels, std::size_t size) {
    if (pixels.size() < size) pixels.resize(size);
    return pixels.data();
}

// One byte a row, the middle one: summing every byte would add a fifth to
// the time of the decoding it is there to prove.
std::uint64_t middle_bytes_sum(const unsigned char* pixels, std::size_t rows, std::size_t stride) {
    std::uint64_t sum = 0;
    for (std::size_t row = 0; row < rows; ++row) sum += pixels[row * stride + stride / 2];
    return sum;
}

// C structures only: the library's error exit jumps out of its own frames
// into jpeg_step_survives, past no destructor. The error manager comes first
// so that the exit finds the decoder from the pointer the library passes.
struct JpegDecoder {
    jpeg_error_mgr errors;
    std::jmp_buf escape;
    jpeg_decompress_struct cinfo;
    const unsigned char* file;
    unsigned long file_size;
    unsigned char* pixels;
};

[[noreturn]] void escape_from_jpeg(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegDecoder*>(cinfo->err)->escape, 1);
}

void say_nothing(j_common_ptr) {}

bool jpeg_step_survives(JpegDecoder* decoder, void (*step)(JpegDecoder*)) {
    if (setjmp(decoder->escape) != 0) {
        jpeg_abort_decompress(&decoder->cinfo);
        return false;
    }
    step(decoder);
    return true;
}

void create_jpeg_decoder(JpegDecoder* decoder) {
    jpeg_create_decompress(&decoder->cinfo);
    decoder->cinfo.mem->max_memory_to_use = jpeg_memory_limit;
}

J_COLOR_SPACE jpeg_output_space(J_COLOR_SPACE stored) {
    switch (stored) {
        case JCS_GRAYSCALE: return JCS_GRAYSCALE;
        case JCS_CMYK:
        case JCS_YCCK: return JCS_CMYK;
        default: return JCS_RGB;
    }
}

bool fits_the_planes(std::uint64_t width, std::uint64_t height) { return width * height <= plane_pixels; }

std::uint64_t at_eighths(std::uint64_t side, unsigned eighths) {
    return (side * eighths + eighths_in_full - 1) / eighths_in_full;
}

// The most eighths at which the picture fits the planes, 1 when none does.
unsigned jpeg_eighths(std::uint64_t width, std::uint64_t height) {
    unsigned eighths = eighths_in_full;
    while (eighths > 1 && !fits_the_planes(at_eighths(width, eighths), at_eighths(height, eighths))) --eighths;
    return eighths;
}

void start_jpeg(JpegDecoder* decoder) {
    jpeg_decompress_struct& cinfo = decoder->cinfo;
    jpeg_mem_src(&cinfo, decoder->file, decoder->file_size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.out_color_space = jpeg_output_space(cinfo.jpeg_color_space);
    cinfo.scale_num = jpeg_eighths(cinfo.image_width, cinfo.image_height);
    cinfo.scale_denom = eighths_in_full;
    jpeg_start_decompress(&cinfo);
}

std::size_t jpeg_row_bytes(const jpeg_decompress_struct& cinfo) {
    return static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(cinfo.output_components);
}

void read_jpeg_rows(JpegDecoder* decoder) {
    jpeg_decompress_struct& cinfo = decoder->cinfo;
    const std::size_t stride = jpeg_row_bytes(cinfo);
    JSAMPROW rows[jpeg_rows_per_call];
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t first = cinfo.output_scanline;
        const std::size_t count = std::min(jpeg_rows_per_call, cinfo.output_height - first);
        for (std::size_t row = 0; row < count; ++row) rows[row] = decoder->pixels + (first + row) * stride;
        jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_decompress(&cinfo);
}

bool open_jpeg_decoder(JpegDecoder& decoder) {
    decoder.cinfo.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = escape_from_jpeg;
    decoder.errors.output_message = say_nothing;
    return jpeg_step_survives(&decoder, create_jpeg_decoder);
}

bool decode_jpeg(JpegDecoder& decoder, const Bytes& file, Bytes& pixels, std::uint64_t& checksum) {
    decoder.file = file.data();
    decoder.file_size = static_cast<unsigned long>(file.size());
    if (!jpeg_step_survives(&decoder, start_jpeg)) return false;
    const std::size_t stride = jpeg_row_bytes(decoder.cinfo);
    const std::size_t rows = decoder.cinfo.output_height;
    decoder.pixels = room_for(pixels, stride * rows);
    if (!jpeg_step_survives(&decoder, read_jpeg_rows)) return false;
    checksum += middle_bytes_sum(decoder.pixels, rows, stride);
    return true;
}

bool png_has_alpha(spng_ctx* context, const spng_ihdr& header) {
    spng_trns transparency{};
    return header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
           header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || spng_get_trns(context, &transparency) == 0;
}

// Rows come in the order they are stored, an interlaced picture's once for
// each pass it has them in, each written in its place.
bool decode_png_rows(spng_ctx* context, unsigned char* pixels, std::size_t stride) {
    int status = 0;
    while (status == 0) {
        spng_row_info row{};
        if (spng_get_row_info(context, &row) != 0) return false;
        status = spng_decode_row(context, pixels + row.row_num * stride, stride);
    }
    return status == SPNG_EOI && spng_decode_chunks(context) == 0;
}

// Each row into the same room, its middle byte summed as it comes; libspng
// says SPNG_EOI of the last row, once it has decoded it.
bool decode_png_through_one_row(spng_ctx* context, unsigned char* row, std::size_t stride, std::uint64_t& checksum) {
    int status = 0;
    while (status == 0) {
        status = spng_decode_row(context, row, stride);
        if (status != 0 && status != SPNG_EOI) return false;
        checksum += middle_bytes_sum(row, 1, stride);
    }
    return spng_decode_chunks(context) == 0;
}

bool decode_png_in(spng_ctx* context, const Bytes& file, Bytes& pixels, std::uint64_t& checksum) {
    spng_ihdr header{};
    if (spng_set_png_buffer(context, file.data(), file.size()) != 0 || spng_get_ihdr(context, &header) != 0)
        return false;
    const bool alpha = png_has_alpha(context, header);
    const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const int flags = alpha ? SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE : SPNG_DECODE_PROGRESSIVE;
    std::size_t size = 0;
    if (spng_decoded_image_size(context, format, &size) != 0) return false;
    const std::size_t stride = size / header.height;
    const bool by_rows =
        !fits_the_planes(header.width, header.height) && header.interlace_method == SPNG_INTERLACE_NONE;
    unsigned char* out = room_for(pixels, by_rows ? stride : size);
    if (spng_decode_image(context, nullptr, 0, format, flags) != 0) return false;
    if (by_rows) return decode_png_through_one_row(context, out, stride, checksum);
    if (!decode_png_rows(context, out, stride)) return false;
    checksum += middle_bytes_sum(out, header.height, stride);
    return true;
}

// A context takes one file's buffer in its life, so each file has its own.
bool decode_png(const Bytes& file, Bytes& pixels, std::uint64_t& checksum) {
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32),
                                                                      spng_ctx_free);
    return context != nullptr && decode_png_in(context.get(), file, pixels, checksum);
}

bool decode_file(JpegDecoder& jpeg, const char* path, Bytes& file, Bytes& pixels, std::uint64_t& checksum) {
    if (!read_whole_file(path, file)) return false;
    if (starts_with(file, png_signature)) return decode_png(file, pixels, checksum);
    if (starts_with(file, jpeg_signature)) return decode_jpeg(jpeg, file, pixels, checksum);
    return false;
}

}  // namespace

int main(int argument_count, char** arguments) {
    JpegDecoder jpeg{};
    if (!open_jpeg_decoder(jpeg)) return 1;
    Bytes file;
    Bytes pixels;
    std::uint64_t checksum = 0;
    bool every_file_decoded = true;
    for (int i = 1; i < argument_count; ++i) {
        if (decode_file(jpeg, arguments[i], file, pixels, checksum)) continue;
        std::fprintf(stderr, "cgreel_decode_only: cannot decode %s\n", arguments[i]);
        every_file_decoded = false;
    }
    jpeg_destroy_decompress(&jpeg.cinfo);
    std::printf("%llu\n", static_cast<unsigned long long>(checksum));
    return every_file_decoded ? 0 : 1;
}
