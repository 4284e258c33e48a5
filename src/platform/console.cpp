#include "platform/console.hpp"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstring>
#include <limits>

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
TextEncoding locale_encoding(int descriptor) {
    std::setlocale(LC_CTYPE, "");
    return output_encoding(isatty(descriptor) != 0, nl_langinfo(CODESET));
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

// Returns how many of the bytes the window took.
std::size_t write_to_window(HANDLE window, const char* text, std::size_t count) {
    wchar_t wide[window_piece_bytes];
    std::size_t taken = 0;
    while (taken < count) {
        const std::size_t piece = whole_characters(text + taken, count - taken, window_piece_bytes);
        const std::size_t units = cp932_to_utf16(text + taken, piece, wide, window_piece_bytes);
        DWORD written = 0;
        if (WriteConsoleW(window, wide, static_cast<DWORD>(units), &written, nullptr) == 0 || written != units) break;
        taken += piece;
    }
    return taken;
}
#endif

// Whatever a console window does not take goes to the stream as it is, so
// that a failure shows in the stream's error state as any other does.
void write_bytes(Console& console, const char* text, std::size_t count) {
#if defined(_WIN32)
    if (console.window != nullptr) {
        const std::size_t taken = write_to_window(static_cast<HANDLE>(console.window), text, count);
        if (taken == count) return;
        std::fwrite(text + taken, 1, count - taken, console.out);
        std::fflush(console.out);
        return;
    }
#endif
    std::fwrite(text, 1, count, console.out);
}

// The arguments of one print_format, handed on from directive to directive.
struct FormatArguments {
    va_list list;
};

// What print_format understands: %s, %d, %u, %X and %%, with an optional 0
// flag, a width and an l for long integers.
struct Directive {
    bool zero_padded;
    int width;
    bool long_integer;
    char conversion;
};

// Reads a directive after its '%'; returns where the text goes on.
const char* read_directive(const char* at, Directive& directive) {
    directive = {false, 0, false, '\0'};
    if (*at == '0') {
        directive.zero_padded = true;
        ++at;
    }
    for (; *at >= '0' && *at <= '9'; ++at) directive.width = directive.width * 10 + (*at - '0');
    if (*at == 'l') {
        directive.long_integer = true;
        ++at;
    }
    directive.conversion = *at;
    return *at == '\0' ? at : at + 1;
}

void write_padding(Console& console, char pad, std::size_t count) {
    constexpr char zeros[] = "0000000000000000";
    constexpr char blanks[] = "                ";
    constexpr std::size_t run = sizeof zeros - 1;
    while (count > 0) {
        const std::size_t piece = count < run ? count : run;
        write_bytes(console, pad == '0' ? zeros : blanks, piece);
        count -= piece;
    }
}

// Zeros go after the sign, blanks before it.
template <typename Integer>
void write_integer(Console& console, const Directive& directive, Integer value, int base) {
    char digits[std::numeric_limits<unsigned long long>::digits10 + 3];
    char* const end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    for (char* c = digits; c != end; ++c) *c = ascii_upper(*c);
    const char* rest = digits;
    if (directive.zero_padded && *rest == '-') write_bytes(console, rest++, 1);
    const auto shown = static_cast<std::size_t>(end - digits);
    const auto width = static_cast<std::size_t>(directive.width);
    if (width > shown) write_padding(console, directive.zero_padded ? '0' : ' ', width - shown);
    write_bytes(console, rest, static_cast<std::size_t>(end - rest));
}

void write_argument(Console& console, const Directive& directive, FormatArguments& arguments) {
    const bool wide = directive.long_integer;
    switch (directive.conversion) {
    case 's': write_text(console, va_arg(arguments.list, const char*)); return;
    case 'd':
        if (wide) return write_integer(console, directive, va_arg(arguments.list, long), 10);
        return write_integer(console, directive, va_arg(arguments.list, int), 10);
    case 'u':
    case 'X': {
        const int base = directive.conversion == 'X' ? 16 : 10;
        if (wide) return write_integer(console, directive, va_arg(arguments.list, unsigned long), base);
        return write_integer(console, directive, va_arg(arguments.list, unsigned), base);
    }
    // %% and any other character after a '%' stand for themselves.
    default:
        if (directive.conversion != '\0') write_bytes(console, &directive.conversion, 1);
        return;
    }
}

#if defined(_WIN32)
Console open_stream(std::FILE* stream, DWORD handle_name) {
    // The texts carry their own CR LF; text mode would make it CR CR LF.
    _setmode(_fileno(stream), _O_BINARY);
    HANDLE handle = GetStdHandle(handle_name);
    DWORD mode = 0;
    const bool window = handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
    return Console{stream, TextEncoding::cp932, window ? handle : nullptr};
}
#endif

}  // namespace

Console open_console() {
#if defined(_WIN32)
    return open_stream(stdout, STD_OUTPUT_HANDLE);
#else
    return Console{stdout, locale_encoding(STDOUT_FILENO), nullptr};
#endif
}

Console open_error_console() {
#if defined(_WIN32)
    return open_stream(stderr, STD_ERROR_HANDLE);
#else
    return Console{stderr, locale_encoding(STDERR_FILENO), nullptr};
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

// Written piece by piece, so that a text of any length comes out whole.
void print_format(Console& console, const char* format, ...) {
    FormatArguments arguments;
    va_start(arguments.list, format);
    while (*format != '\0') {
        const char* percent = std::strchr(format, '%');
        if (percent == nullptr) {
            write_text(console, format);
            break;
        }
        write_bytes(console, format, static_cast<std::size_t>(percent - format));
        Directive directive{};
        format = read_directive(percent + 1, directive);
        write_argument(console, directive, arguments);
    }
    va_end(arguments.list);
}

void flush_console(Console& console) { std::fflush(console.out); }

bool finish_console(Console& console) { return std::fflush(console.out) == 0 && std::ferror(console.out) == 0; }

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
