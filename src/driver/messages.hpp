// Every Japanese text the tool prints, in code page 932 and in UTF-8.
#pragma once

namespace cgreel::driver {

enum class Message {
    no_script,
    script_unreadable,
    area_range,
    offset_range,
    too_many_frames,
    bmp_unreadable,
    speed_range,
    format_word,
    picture_too_large,
    unsupported_depth,
    script_too_large,
    path_too_long,
    unsupported_bmp,
};

// UTF-8 is chosen once at start when the user's terminal reads it.
void use_utf8_messages(bool utf8);

const char* message_text(Message message);

// The ASCII texts, printed the same in every encoding.
inline constexpr const char* file_open_error = "file open error.";
inline constexpr const char* file_write_error = "file write error.";
inline constexpr const char* path_open_error = " : file open error.";
inline constexpr const char* preview_open_error = " : file open error.\r\n";
inline constexpr const char* preview_write_error = " : file write error.\r\n";

}  // namespace cgreel::driver
