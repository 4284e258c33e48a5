#include "platform/console.hpp"

#include <clocale>
#include <cstdarg>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <langinfo.h>
#include <unistd.h>
#endif

namespace cgreel::platform {
namespace {

constexpr const char* line_end = "\r\n";

// Every formatted text of the tool fits: a path of at most 255 bytes and a
// few words.
constexpr std::size_t formatted_capacity = 1024;

// The names C libraries give the character sets that show code page 932
// text.
constexpr const char* cp932_charsets[] = {"SHIFT_JIS", "SHIFT_JISX0213", "WINDOWS-31J", "SJIS", "CP932"};

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// known is written in capitals; name may be in either case.
bool same_charset(const char* name, const char* known) {
    while (*known != '\0' && ascii_upper(*name) == *known) {
        ++name;
        ++known;
    }
    return *known == '\0' && *name == '\0';
}

bool shows_cp932(const char* charset) {
    for (const char* known : cp932_charsets) {
        if (same_charset(charset, known)) return true;
    }
    return false;
}

#if !defined(_WIN32)
TextEncoding locale_encoding() {
    std::setlocale(LC_CTYPE, "");
    return output_encoding(isatty(STDOUT_FILENO) != 0, nl_langinfo(CODESET));
}
#endif

#if defined(_WIN32)
constexpr UINT code_page_932 = 932;

// Pieces of at most this many bytes go to the console window at a time, cut
// only between characters.
constexpr std::size_t window_piece_bytes = 512;

// The length of the longest start of text, at most limit bytes, that ends
// between two characters.
std::size_t whole_characters(const char* text, std::size_t count, std::size_t limit) {
    std::size_t position = 0;
    while (position < count) {
        const std::size_t width =
            IsDBCSLeadByteEx(code_page_932, static_cast<BYTE>(text[position])) && position + 1 < count ? 2 : 1;
        if (position + width > limit) break;
        position += width;
    }
    return position;
}

void write_to_window(HANDLE window, const char* text, std::size_t count) {
    wchar_t wide[window_piece_bytes];
    while (count > 0) {
        std::size_t piece = whole_characters(text, count, window_piece_bytes);
        const std::size_t units = cp932_to_utf16(text, piece, wide, window_piece_bytes);
        DWORD written = 0;
        WriteConsoleW(window, wide, static_cast<DWORD>(units), &written, nullptr);
        text += piece;
        count -= piece;
    }
}
#endif

void write_bytes(Console& console, const char* text, std::size_t count) {
#if defined(_WIN32)
    if (console.window != nullptr) {
        write_to_window(static_cast<HANDLE>(console.window), text, count);
        return;
    }
#endif
    std::fwrite(text, 1, count, console.out);
}

}  // namespace

Console open_console() {
#if defined(_WIN32)
    // The texts carry their own CR LF; text mode would make it CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    const bool window = handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
    return Console{stdout, TextEncoding::cp932, window ? handle : nullptr};
#else
    return Console{stdout, locale_encoding(), nullptr};
#endif
}

TextEncoding output_encoding(bool is_terminal, const char* charset) {
    if (charset == nullptr) charset = "";
    if (same_charset(charset, "UTF-8")) return TextEncoding::utf8;
    return is_terminal && !shows_cp932(charset) ? TextEncoding::utf8 : TextEncoding::cp932;
}

void write_text(Console& console, const char* text) { write_bytes(console, text, std::strlen(text)); }

void print_line(Console& console, const char* text) {
    write_text(console, text);
    write_text(console, line_end);
}

void print_message(Console& console, Message message) {
    print_line(console, message_text(message, console.encoding));
}

void print_format(Console& console, const char* format, ...) {
    char text[formatted_capacity];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length <= 0) return;
    const std::size_t count = static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length)
                                                                              : sizeof text - 1;
    write_bytes(console, text, count);
}

void flush_console(Console& console) { std::fflush(console.out); }

std::size_t cp932_to_utf16(const char* text, std::size_t count, wchar_t* wide, std::size_t capacity) {
#if defined(_WIN32)
    if (count == 0) return 0;
    const int units = MultiByteToWideChar(code_page_932, 0, text, static_cast<int>(count), wide,
                                          static_cast<int>(capacity));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
#else
    (void)text;
    (void)count;
    (void)wide;
    (void)capacity;
    return 0;
#endif
}

}  // namespace cgreel::platform
