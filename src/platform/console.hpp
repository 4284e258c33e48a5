// Standard output, where every progress text and message of a run goes.
#pragma once

namespace cgreel::platform {

// Writes text byte for byte; nothing in it is a format directive.
void console_write(const char* text);

// Formats are the tool's own constant texts, never outside input.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

void console_flush();

// True when the user's locale reads UTF-8, so that the Japanese texts are
// better shown in UTF-8 than in code page 932. Always false on Windows.
bool console_reads_utf8();

}  // namespace cgreel::platform
