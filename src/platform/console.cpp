#include "platform/console.hpp"

#include <clocale>
#include <cstdarg>
#include <cstring>

#if !defined(_WIN32)
#include <langinfo.h>
#endif

namespace cgreel::platform {
namespace {

constexpr const char* line_end = "\r\n";

bool locale_reads_utf8() {
#if defined(_WIN32)
    return false;
#else
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
#endif
}

}  // namespace

Console open_console() {
    return Console{stdout, locale_reads_utf8() ? TextEncoding::utf8 : TextEncoding::cp932};
}

void write_text(Console& console, const char* text) { std::fputs(text, console.out); }

void print_line(Console& console, const char* text) {
    write_text(console, text);
    write_text(console, line_end);
}

void write_message(Console& console, Message message) {
    write_text(console, message_text(message, console.encoding));
}

void print_message(Console& console, Message message) {
    print_line(console, message_text(message, console.encoding));
}

void print_format(Console& console, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(console.out, format, arguments);
    va_end(arguments);
}

void flush_console(Console& console) { std::fflush(console.out); }

}  // namespace cgreel::platform
