// The script held in memory, handed out line by line and word by word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cgreel/limits.hpp"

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

extern ScriptText script_text;
extern LineBuffer line_buffer;

// What load_script found; on every failure the text holds no line.
enum class LoadResult { loaded, cannot_open, too_large };

// Reads the script file; prints "file open error." and sets the error flag
// to -1 when it cannot be opened or read.
LoadResult load_script(const char* path, std::int32_t& byte_count);

// Stores bytes as the script text. False, and nothing stored, when they do
// not fit.
bool load_script_bytes(const std::uint8_t* bytes, std::size_t count);

void fetch_line();
bool text_remaining();
std::int32_t current_line_number();
void skip_blanks();
bool line_is_empty();
void skip_empty_lines();
bool is_comment_line();
bool line_begins_with(const char* keyword);

// Reads the next word into destination (capacity bytes with terminator).
// The whole word is consumed from the line even when it does not fit; then
// only its first capacity - 1 characters are kept and the result is false.
bool take_token(char* destination, std::size_t capacity);

template <std::size_t capacity>
bool take_token(char (&destination)[capacity]) {
    return take_token(destination, capacity);
}

// Reads an optionally signed decimal number; values past 2,147,483,647
// saturate before the sign is applied.
std::int32_t take_number();

}  // namespace cgreel::script
