// Standard output, where every progress text and message of a run goes, and
// standard error, where the notes of the tool's own commands go.
#pragma once

#include <cstddef>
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
    // A Windows console window that stdout is shown in, written in UTF-16 so
    // that the Japanese texts read right whatever its code page; null when
    // stdout is a file, a pipe or a POSIX terminal.
    void* window;
};

// Standard output, in binary mode. On POSIX in the encoding output_encoding
// gives for it and the user's locale; on Windows always in code page 932,
// and a console window is written in UTF-16 from those bytes.
Console open_console();

// Standard error, the same way. What cannot be written there fails nothing.
Console open_error_console();

// The encoding of the texts on a POSIX standard output, given whether it is
// a terminal and the character set of the locale (as nl_langinfo names it,
// case aside). UTF-8 when that is UTF-8; code page 932 when it is a form of
// Shift_JIS, and also in pipes and files under any other locale, so that
// they keep the bytes the tool has always written. A terminal under any
// other locale (the C locale, an unset LANG) is written in UTF-8, which is
// what it shows nearly always, whatever the locale says.
TextEncoding output_encoding(bool is_terminal, const char* charset);

// Writes text byte for byte; nothing in it is a format directive.
void write_text(Console& console, const char* text);

// The text, then CR LF.
void print_line(Console& console, const char* text);

void print_message(Console& console, Message message);

// Formats are the tool's own constant texts, with %s, %d, %u, %X and %%,
// each with an optional 0 flag, width and l; the text of a %s comes out
// whole, whatever its length.
void print_format(Console& console, const char* format, ...) CGREEL_PRINTF_FORMAT(2, 3);

void flush_console(Console& console);

// Flushes the console at the end of a run; false when any text did not
// reach standard output.
bool finish_console(Console& console);

// The UTF-16 form of count bytes of code page 932 text; returns the number of
// UTF-16 units written to wide (at most capacity), 0 when the text does not
// convert. Windows only; elsewhere always 0.
std::size_t cp932_to_utf16(const char* text, std::size_t count, wchar_t* wide, std::size_t capacity);

}  // namespace cgreel::platform
