#include "script/script_text.hpp"

#include <cstdio>
#include <cstring>

#include "driver/error_state.hpp"
#include "driver/messages.hpp"
#include "platform/files.hpp"

namespace cgreel::script {

ScriptText script_text;
LineBuffer line_buffer;

namespace {

constexpr std::int32_t largest_number = 2'147'483'647;

bool is_word_byte(std::uint8_t byte) { return byte >= byte_first_word && byte <= byte_last_word; }

std::uint8_t byte_at_cursor() { return line_buffer.line_bytes[line_buffer.line_cursor]; }

void clear_text() {
    std::memset(script_text.script_bytes, byte_end_marker, sizeof script_text.script_bytes);
    script_text.text_cursor = 0;
    script_text.line_counter = 0;
}

// One byte more than a script may hold, so that an oversized file shows.
std::size_t read_whole_file(std::FILE* file, std::uint8_t* destination, bool& read_failed) {
    std::size_t total = 0;
    constexpr std::size_t wanted = max_script_bytes + 1;
    while (total < wanted) {
        std::size_t got = std::fread(destination + total, 1, wanted - total, file);
        total += got;
        if (got == 0) break;
    }
    read_failed = std::ferror(file) != 0;
    return total;
}

}  // namespace

bool load_script_bytes(const std::uint8_t* bytes, std::size_t count) {
    clear_text();
    if (count > static_cast<std::size_t>(max_script_bytes)) return false;
    if (count > 0) std::memcpy(script_text.script_bytes, bytes, count);
    script_text.script_bytes[count] = byte_after_text;
    return true;
}

LoadResult load_script(const char* path, std::int32_t& byte_count) {
    clear_text();
    byte_count = 0;
    std::FILE* file = platform::open_for_reading(path);
    bool read_failed = false;
    std::size_t count = 0;
    if (file != nullptr) {
        count = read_whole_file(file, script_text.script_bytes, read_failed);
        std::fclose(file);
    }
    if (file == nullptr || read_failed) {
        clear_text();
        driver::print_message(driver::file_open_error);
        driver::set_file_failure();
        return LoadResult::cannot_open;
    }
    if (count > static_cast<std::size_t>(max_script_bytes)) {
        clear_text();
        return LoadResult::too_large;
    }
    script_text.script_bytes[count] = byte_after_text;
    byte_count = static_cast<std::int32_t>(count);
    return LoadResult::loaded;
}

void fetch_line() {
    std::int32_t written = 0;
    std::int32_t taken = 0;
    while (taken < max_line_bytes) {
        std::uint8_t byte = script_text.script_bytes[script_text.text_cursor++];
        ++taken;
        if (byte == byte_end_marker) {
            line_buffer.line_bytes[written++] = byte_cr;
            --script_text.text_cursor;
            byte = byte_terminator;
        } else if (byte == byte_lf) {
            byte = byte_terminator;
        }
        line_buffer.line_bytes[written++] = byte;
        if (byte == byte_terminator) break;
    }
    line_buffer.line_bytes[written] = byte_terminator;
    line_buffer.line_cursor = 0;
    ++script_text.line_counter;
}

bool text_remaining() { return script_text.script_bytes[script_text.text_cursor] != byte_end_marker; }

std::int32_t current_line_number() { return script_text.line_counter; }

void skip_blanks() {
    for (;;) {
        std::uint8_t byte = byte_at_cursor();
        if (byte == byte_terminator) return;
        if (byte >= byte_first_lead) {
            ++line_buffer.line_cursor;
            if (byte_at_cursor() != byte_terminator) ++line_buffer.line_cursor;
            continue;
        }
        if (byte == byte_cr || byte > byte_last_blank) return;
        ++line_buffer.line_cursor;
    }
}

bool line_is_empty() {
    std::uint8_t byte = byte_at_cursor();
    return byte == byte_cr || byte == byte_terminator;
}

void skip_empty_lines() {
    skip_blanks();
    while (line_is_empty()) {
        fetch_line();
        skip_blanks();
        if (!text_remaining()) return;
    }
}

bool is_comment_line() {
    return line_begins_with(";") || line_begins_with("//") || line_begins_with("/*");
}

bool line_begins_with(const char* keyword) {
    const std::uint8_t* line = line_buffer.line_bytes + line_buffer.line_cursor;
    for (std::size_t i = 0; keyword[i] != '\0'; ++i) {
        if (line[i] != static_cast<std::uint8_t>(keyword[i])) return false;
    }
    return true;
}

bool take_token(char* destination, std::size_t capacity) {
    skip_blanks();
    std::size_t kept = 0;
    bool whole = true;
    while (is_word_byte(byte_at_cursor())) {
        char byte = static_cast<char>(byte_at_cursor());
        ++line_buffer.line_cursor;
        if (kept + 1 < capacity) {
            destination[kept++] = byte;
        } else {
            whole = false;
        }
        if (byte == '=') break;
    }
    destination[kept] = '\0';
    return whole;
}

std::int32_t take_number() {
    std::int32_t sign = 1;
    if (byte_at_cursor() == '-') {
        sign = -1;
        ++line_buffer.line_cursor;
        skip_blanks();
    }
    if (byte_at_cursor() == '+') {
        sign = 1;
        ++line_buffer.line_cursor;
        skip_blanks();
    }
    std::int32_t value = 0;
    while (byte_at_cursor() >= '0' && byte_at_cursor() <= '9') {
        std::int32_t digit = byte_at_cursor() - '0';
        value = value > (largest_number - digit) / 10 ? largest_number : value * 10 + digit;
        ++line_buffer.line_cursor;
    }
    return sign * value;
}

}  // namespace cgreel::script
