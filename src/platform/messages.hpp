// Every text the tool prints that is not built from the script's own words,
// in code page 932 and in UTF-8. The layers that print turn their statuses
// into these and nothing else.
#pragma once

namespace cgreel::platform {

enum class TextEncoding { cp932, utf8 };

enum class Message {
    no_script,
    script_unreadable,
    area_range,
    offset_range,
    too_many_frames,
    picture_unreadable,
    speed_range,
    format_word,
    picture_too_large,
    unsupported_depth,
    script_too_large,
    path_too_long,
    unsupported_bmp,
    // The ASCII texts read the same in both encodings.
    file_open_error,
    file_write_error,
    path_open_error,
    path_write_error,
    replaces_input,
    path_replaces_input,
    replaces_non_container,
    path_replaces_non_preview,
    script_utf16,
    none,
};

inline constexpr int message_count = static_cast<int>(Message::none) + 1;

const char* message_text(Message message, TextEncoding encoding);

}  // namespace cgreel::platform
