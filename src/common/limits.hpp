// Sizes and byte values shared by every subsystem. Each limit is a fixed
// table somewhere in the tool; nothing grows at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgreel {

// A frame is what the player shows: a 128 x 88 screen of 13 grey levels.
inline constexpr int frame_width = 128;
inline constexpr int frame_height = 88;
inline constexpr int frame_pixels = frame_width * frame_height;  // 11,264
inline constexpr int level_count = 13;
inline constexpr int darkest_level = level_count - 1;
inline constexpr int max_frames = 500;

// A frame's data in a container: BETA packs two pixels a byte, a PICS stream
// takes at most 8 bits a pixel.
inline constexpr int beta_frame_bytes = frame_pixels / 2;  // 5,632
inline constexpr int max_pics_frame_bytes = frame_pixels;

// The grey a level is shown as, in previews and in the pictures --unpack
// writes: 255 for level 0 down to 0 for the darkest level.
inline constexpr int white = 255;
constexpr std::uint8_t grey_of_level(int level) {
    return static_cast<std::uint8_t>((darkest_level - level) * white / darkest_level);
}

// Source pictures: the colour planes hold 2048 x 1024 pixels at most.
inline constexpr int max_picture_pixels = 2'097'152;

// A script argument this long or longer is never a path the tool opens.
inline constexpr int script_argument_bytes = 256;

// Script text: 65,534 file bytes, then the byte 255, then at least one end
// marker.
inline constexpr int script_capacity = 65'536;
inline constexpr int max_script_bytes = script_capacity - 2;
inline constexpr int line_capacity = 256;
inline constexpr int max_line_bytes = 253;

// Words, directory prefixes and joined paths: 99 characters and terminator.
inline constexpr int word_capacity = 100;
inline constexpr int max_word_length = word_capacity - 1;
// Register path slots are wider than any path they are given.
inline constexpr int register_path_capacity = 128;

// Bytes with a meaning of their own in script text.
inline constexpr std::uint8_t byte_terminator = 0;
inline constexpr std::uint8_t byte_lf = 10;
inline constexpr std::uint8_t byte_cr = 13;
inline constexpr std::uint8_t byte_end_marker = 26;  // Ctrl-Z ends a text file
inline constexpr std::uint8_t byte_after_text = 255;  // stands behind the last file byte
inline constexpr std::uint8_t byte_last_blank = 32;
inline constexpr std::uint8_t byte_first_word = 33;
inline constexpr std::uint8_t byte_last_word = 126;
inline constexpr std::uint8_t byte_word_end = '=';  // a word ends right after it
inline constexpr std::uint8_t byte_first_lead = 128;
inline constexpr char path_separator = '\\';

// A script writes '\', and '/' separates folders on every platform too.
constexpr bool is_path_separator(char c) { return c == path_separator || c == '/'; }

// Preview pictures are 24-bit BMP files with a 54-byte header and no padding.
inline constexpr int bmp_file_header_bytes = 14;
inline constexpr int bmp_info_header_bytes = 40;
inline constexpr int bmp_header_bytes = bmp_file_header_bytes + bmp_info_header_bytes;
inline constexpr int palette_capacity = 256;

}  // namespace cgreel
