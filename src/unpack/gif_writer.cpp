// Writing frames as an animated GIF89a. Integers are little-endian.
//
//   bytes  field
//   6      "GIF89a"
//   7      logical screen: width 128, height 88, each times the scale
//          (u16 each), flags 0xF3
//          (global colour table, 8 bits per primary, 16 entries),
//          background colour 0, aspect ratio 0
//   48     global colour table: 16 x red, green, blue; entry L is the grey
//          of level L, entries 13 to 15 are black
//   19     application extension: 0x21 0xFF, 11, "NETSCAPE2.0",
//          sub-block 3: 1, loop count 0 (u16, for ever), terminator 0
//   then for each frame:
//   8      graphic control extension: 0x21 0xF9, 4, flags 0x04 (do not
//          dispose, no transparency), delay (u16, centiseconds),
//          transparent index 0, terminator 0
//   10     image descriptor: 0x2C, left 0, top 0, width and height as the
//          screen's (u16 each), flags 0 (no local colour table, not
//          interlaced)
//   1      LZW minimum code size 4
//   ...    sub-blocks: a length byte of 1 to 255, then that many bytes of
//          LZW codes, packed least significant bit first
//   1      block terminator 0
//   and last:
//   1      trailer 0x3B
#include "unpack/gif_writer.hpp"

#include <algorithm>
#include <cstring>

#include "common/limits.hpp"

namespace cgreel::unpack {
namespace {

constexpr char gif_signature[] = "GIF89a";
constexpr std::size_t gif_signature_bytes = 6;

// Introducers and labels of the blocks written.
constexpr std::uint8_t extension_introducer = 0x21;      // starts every extension
constexpr std::uint8_t application_label = 0xFF;         // application extension
constexpr std::uint8_t graphic_control_label = 0xF9;     // graphic control extension
constexpr std::uint8_t image_separator = 0x2C;           // starts an image descriptor
constexpr std::uint8_t block_terminator = 0x00;          // a sub-block of length 0 ends a block
constexpr std::uint8_t gif_trailer = 0x3B;               // ends the file

// Logical screen flags: a global colour table follows (bit 7), its colours
// have 8 bits per primary (bits 4-6 hold 8 - 1), it holds 2 ^ (3 + 1) = 16
// entries (bits 0-2).
constexpr std::uint8_t global_colour_table_flag = 0x80;
constexpr std::uint8_t colour_resolution_8_bits = 7 << 4;
constexpr std::uint8_t colour_table_size_field = 3;
static_assert(2 << colour_table_size_field == gif_colour_count);
constexpr std::uint8_t screen_flags = global_colour_table_flag | colour_resolution_8_bits | colour_table_size_field;
constexpr std::uint8_t background_colour = 0;
constexpr std::uint8_t aspect_ratio_unset = 0;

// The looping extension browsers and players agree on.
constexpr char netscape_identifier[] = "NETSCAPE2.0";  // 8-byte name and 3-byte version
constexpr std::uint8_t netscape_identifier_bytes = 11;
constexpr std::uint8_t netscape_loop_bytes = 3;
constexpr std::uint8_t netscape_loop_sub_block_id = 1;
constexpr std::uint16_t loop_for_ever = 0;

// Graphic control: disposal method 1 (bits 2-4) leaves each frame in place
// for the next to cover whole; no user input, no transparency.
constexpr std::uint8_t graphic_control_bytes = 4;
constexpr std::uint8_t do_not_dispose = 1 << 2;
constexpr std::uint8_t unused_transparent_index = 0;

constexpr std::uint8_t image_flags = 0;  // no local colour table, not interlaced

// LZW: pixels are 4-bit indices, so codes 0-15 are the single pixels, then
// come the clear code and the end code, and the strings from 18 on.
constexpr std::uint32_t lzw_minimum_code_size = 4;
constexpr std::uint32_t clear_code = 1u << lzw_minimum_code_size;
constexpr std::uint32_t end_code = clear_code + 1;
constexpr std::uint32_t first_string_code = end_code + 1;
constexpr std::uint32_t first_code_width = lzw_minimum_code_size + 1;
constexpr std::uint32_t max_code_width = 12;
static_assert(1u << max_code_width == gif_max_codes);
constexpr std::uint16_t no_extension = 0;

static_assert(frame_width * max_scale <= 0xFFFF && frame_height * max_scale <= 0xFFFF,
              "an enlarged frame's sides fit the 16 bits GIF gives them");

constexpr int centiseconds_per_second = 100;

struct GifOutput {
    GifWriter& writer;
    platform::FileLayer& files;
    platform::OutputFile file;
    int scale;
};

int image_width(const GifOutput& output) { return frame_width * output.scale; }
int image_height(const GifOutput& output) { return frame_height * output.scale; }

void flush_block(GifOutput& output) {
    platform::write_output(output.files, output.file, output.writer.block, output.writer.block_used);
    output.writer.block_used = 0;
}

void put_bytes(GifOutput& output, const void* bytes, std::size_t count) {
    GifWriter& writer = output.writer;
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        if (writer.block_used == gif_block_bytes) flush_block(output);
        const std::size_t room = gif_block_bytes - writer.block_used;
        const std::size_t taken = count < room ? count : room;
        std::memcpy(writer.block + writer.block_used, from, taken);
        writer.block_used += taken;
        from += taken;
        count -= taken;
    }
}

void put_u8(GifOutput& output, std::uint8_t value) { put_bytes(output, &value, 1); }

void put_u16(GifOutput& output, std::uint32_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    put_bytes(output, bytes, sizeof bytes);
}

void put_screen(GifOutput& output) {
    put_bytes(output, gif_signature, gif_signature_bytes);
    put_u16(output, static_cast<std::uint32_t>(image_width(output)));
    put_u16(output, static_cast<std::uint32_t>(image_height(output)));
    put_u8(output, screen_flags);
    put_u8(output, background_colour);
    put_u8(output, aspect_ratio_unset);
    for (int index = 0; index < gif_colour_count; ++index) {
        const std::uint8_t grey = index <= darkest_level ? grey_of_level(index) : 0;
        const std::uint8_t rgb[3] = {grey, grey, grey};
        put_bytes(output, rgb, sizeof rgb);
    }
}

void put_loop_extension(GifOutput& output) {
    put_u8(output, extension_introducer);
    put_u8(output, application_label);
    put_u8(output, netscape_identifier_bytes);
    put_bytes(output, netscape_identifier, netscape_identifier_bytes);
    put_u8(output, netscape_loop_bytes);
    put_u8(output, netscape_loop_sub_block_id);
    put_u16(output, loop_for_ever);
    put_u8(output, block_terminator);
}

void put_frame_header(GifOutput& output, std::uint16_t delay_centiseconds) {
    put_u8(output, extension_introducer);
    put_u8(output, graphic_control_label);
    put_u8(output, graphic_control_bytes);
    put_u8(output, do_not_dispose);
    put_u16(output, delay_centiseconds);
    put_u8(output, unused_transparent_index);
    put_u8(output, block_terminator);

    put_u8(output, image_separator);
    put_u16(output, 0);
    put_u16(output, 0);
    put_u16(output, static_cast<std::uint32_t>(image_width(output)));
    put_u16(output, static_cast<std::uint32_t>(image_height(output)));
    put_u8(output, image_flags);
    put_u8(output, lzw_minimum_code_size);
}

void put_sub_block(GifOutput& output) {
    GifWriter& writer = output.writer;
    if (writer.sub_block_used == 0) return;
    put_u8(output, static_cast<std::uint8_t>(writer.sub_block_used));
    put_bytes(output, writer.sub_block, writer.sub_block_used);
    writer.sub_block_used = 0;
}

void put_data_byte(GifOutput& output, std::uint8_t value) {
    GifWriter& writer = output.writer;
    writer.sub_block[writer.sub_block_used++] = value;
    if (writer.sub_block_used == gif_sub_block_bytes) put_sub_block(output);
}

void put_code(GifOutput& output, std::uint32_t code) {
    GifWriter& writer = output.writer;
    writer.pending_bits |= code << writer.pending_bit_count;
    writer.pending_bit_count += writer.code_width;
    while (writer.pending_bit_count >= 8) {
        put_data_byte(output, static_cast<std::uint8_t>(writer.pending_bits));
        writer.pending_bits >>= 8;
        writer.pending_bit_count -= 8;
    }
}

// Only the rows of codes handed out since the last reset hold extensions;
// the rows above stay empty.
void reset_dictionary(GifWriter& writer) {
    std::memset(writer.extension, 0, writer.next_code * sizeof writer.extension[0]);
    writer.next_code = first_string_code;
    writer.code_width = first_code_width;
}

// The decoder widens its codes as soon as its next code no longer fits the
// width. It learns each string one code later than the encoder, so its next
// code is one behind the encoder's until it reads the last code of the
// frame and catches up; the end code then may have to come one bit wider.
void widen_as_decoder(GifWriter& writer, std::uint32_t decoder_next_code) {
    if (decoder_next_code == 1u << writer.code_width && writer.code_width < max_code_width) ++writer.code_width;
}

// Called once the code of string is out. A full dictionary starts over with
// a clear code, before the decoder's dictionary is full itself.
void add_string(GifOutput& output, std::uint32_t string, std::uint32_t pixel) {
    GifWriter& writer = output.writer;
    writer.extension[string][pixel] = static_cast<std::uint16_t>(writer.next_code++);
    widen_as_decoder(writer, writer.next_code - 1);
    if (writer.next_code == gif_max_codes) {
        put_code(output, clear_code);
        reset_dictionary(writer);
    }
}

// The palette index of a level; anything darker than the darkest level is
// taken as it, which also keeps every index inside the dictionary's rows.
std::uint32_t colour_of(std::uint8_t level) {
    return level < darkest_level ? level : static_cast<std::uint32_t>(darkest_level);
}

// The string grows by pixel while the dictionary knows the longer one;
// otherwise its code goes out and pixel starts the next.
void take_pixel(GifOutput& output, std::uint32_t& string, std::uint32_t pixel) {
    const std::uint16_t longer = output.writer.extension[string][pixel];
    if (longer != no_extension) {
        string = longer;
        return;
    }
    put_code(output, string);
    add_string(output, string, pixel);
    string = pixel;
}

// The colours of a row of levels, each repeated scale times.
void widen_row(GifOutput& output, const std::uint8_t* levels) {
    std::uint8_t* wide = output.writer.wide_row;
    for (int x = 0; x < frame_width; ++x, wide += output.scale) {
        std::memset(wide, static_cast<int>(colour_of(levels[x])), static_cast<std::size_t>(output.scale));
    }
}

// Each row of the frame, widened once, is taken scale times over.
void put_frame_pixels(GifOutput& output, const LevelFrame& frame) {
    GifWriter& writer = output.writer;
    reset_dictionary(writer);
    put_code(output, clear_code);
    const int width = image_width(output);
    std::uint32_t string = colour_of(frame.levels[0]);
    int first_taken = 1;  // the first pixel is the first string already
    for (int y = 0; y < frame_height; ++y) {
        widen_row(output, frame.levels + y * frame_width);
        for (int repeat = 0; repeat < output.scale; ++repeat) {
            for (int x = first_taken; x < width; ++x) take_pixel(output, string, writer.wide_row[x]);
            first_taken = 0;
        }
    }
    put_code(output, string);
    widen_as_decoder(writer, writer.next_code);
    put_code(output, end_code);
    if (writer.pending_bit_count > 0) put_data_byte(output, static_cast<std::uint8_t>(writer.pending_bits));
    writer.pending_bits = 0;
    writer.pending_bit_count = 0;
    put_sub_block(output);
    put_u8(output, block_terminator);
}

// When frame (counted from 1; 0 is the start) ends, in hundredths of a
// second rounded to the nearest, halves upwards.
int end_of_frame(int frame, int rate) { return (2 * centiseconds_per_second * frame + rate) / (2 * rate); }

void start_writer(GifWriter& writer) {
    std::memset(writer.extension, 0, sizeof writer.extension);
    writer.next_code = first_string_code;
    writer.code_width = first_code_width;
    writer.pending_bits = 0;
    writer.pending_bit_count = 0;
    writer.sub_block_used = 0;
    writer.block_used = 0;
}

}  // namespace

platform::WriteResult write_animation_gif(GifWriter& writer, platform::FileLayer& files, const char* path,
                                          const LevelFrame* const* frames, const std::uint16_t* delays, int count,
                                          int scale) {
    GifOutput output{writer, files, {}, scale};
    const platform::WriteResult opened = platform::open_output(files, path, output.file);
    if (opened != platform::WriteResult::written) return opened;
    start_writer(writer);
    put_screen(output);
    put_loop_extension(output);
    for (int i = 0; i < count; ++i) {
        put_frame_header(output, delays[i]);
        put_frame_pixels(output, *frames[i]);
    }
    put_u8(output, gif_trailer);
    flush_block(output);
    return platform::close_output(files, output.file);
}

void gif_delays_for(int frames_per_second, int count, std::uint16_t* delays) {
    const int rate = std::clamp(frames_per_second, gif_min_frames_per_second, gif_max_frames_per_second);
    for (int k = 0; k < count; ++k) {
        delays[k] = static_cast<std::uint16_t>(end_of_frame(k + 1, rate) - end_of_frame(k, rate));
    }
}

}  // namespace cgreel::unpack
