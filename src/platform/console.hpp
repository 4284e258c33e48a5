// Standard output, where every progress text and message of a run goes.
#pragma once

#include <cstdio>

#include "platform/messages.hpp"

#if defined(__GNUC__) || defined(__clang__)
#define CGREEL_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#else
#define CGREEL_PRINTF_FORMAT(format_index, first_argument)
#endif

namespace cgreel::platform {

struct Console {
    std::FILE* out;
    TextEncoding encoding;
};

// Standard output, in UTF-8 when the user's locale reads it and in code page
// 932 otherwise (always on Windows).
Console open_console();

// Writes text byte for byte; nothing in it is a format directive.
void write_text(Console& console, const char* text);

// The text, then CR LF.
void print_line(Console& console, const char* text);

void write_message(Console& console, Message message);
void print_message(Console& console, Message message);

// Formats are the tool's own constant texts, never outside input.
void print_format(Console& console, const char* format, ...) CGREEL_PRINTF_FORMAT(2, 3);

void flush_console(Console& console);

}  // namespace cgreel::platform
