// The script held in memory, handed out line by line and word by word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/limits.hpp"
#include "platform/file_layer.hpp"

namespace cgreel::script {

struct ScriptText {
    std::uint8_t script_bytes[script_capacity];
    std::int32_t text_cursor;
    std::int32_t line_counter;
};

struct LineBuffer {
    std::uint8_t line_bytes[line_capacity];
    std::int32_t line_cursor;
};

// A line whose first word begins with one of these is a comment.
inline constexpr const char* comment_marks[] = {";", "//", "/*"};

// What load_script found; on every failure the text holds no line.
enum class LoadResult { loaded, cannot_open, too_large, utf16 };

// Reads the script file; a file that opens but cannot be read counts as one
// that cannot be opened. A UTF-8 byte order mark at its start is skipped; a
// UTF-16 one refuses the file, whatever its size. identity is the file's,
// once loaded.
LoadResult load_script(ScriptText& text, platform::FileLayer& files, const char* path,
                       platform::FileIdentity& identity);

// Stores bytes as the script text. False, and nothing stored, when they do
// not fit.
bool load_script_bytes(ScriptText& text, const std::uint8_t* bytes, std::size_t count);


// Whether the text looks like UTF-16 that has no byte order mark: zero
// bytes between its characters, which the reader takes for line ends.
bool looks_like_utf16(const ScriptText& text);

// How many CRs end a line without an LF after them, as old Mac files do,
// and so hide the rest of the reader's line; a run of CRs counts once.
std::int32_t lone_cr_count(const ScriptText& text);

void fetch_line(ScriptText& text, LineBuffer& line);
bool text_remaining(const ScriptText& text);
std::int32_t current_line_number(const ScriptText& text);
void skip_blanks(LineBuffer& line);
bool line_is_empty(const LineBuffer& line);
void skip_empty_lines(ScriptText& text, LineBuffer& line);
bool is_comment_line(const LineBuffer& line);
bool line_begins_with(const LineBuffer& line, const char* keyword);

// Reads the next word into destination (capacity bytes with terminator).
// The whole word is consumed from the line even when it does not fit; then
// only its first capacity - 1 characters are kept and the result is false.
bool take_token(LineBuffer& line, char* destination, std::size_t capacity);

template <std::size_t capacity>
bool take_token(LineBuffer& line, char (&destination)[capacity]) {
    return take_token(line, destination, capacity);
}

// Reads an optionally signed decimal number; values past 2,147,483,647
// saturate before the sign is applied.
std::int32_t take_number(LineBuffer& line);

}  // namespace cgreel::script
