#include "platform/console.hpp"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <langinfo.h>
#endif

namespace cgreel::platform {

void console_write(const char* text) { std::fputs(text, stdout); }

void console_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
}

void console_flush() { std::fflush(stdout); }

bool console_reads_utf8() {
#if defined(_WIN32)
    return false;
#else
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
#endif
}

}  // namespace cgreel::platform
