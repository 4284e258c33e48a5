/*
 * Holds a script as one flat byte array and hands it out through two cursors, one in the text and
 * one in the line. Loading first fills the array with end markers, so what the script does not
 * cover reads as its end. fetch_line copies a line into the LineBuffer, and the skip, test and
 * take functions then work from that line's cursor. The tests do not skip blanks themselves, so
 * that has to come before them.
 */
#include "script/script_text.hpp"

#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace cgreel::script {
namespace {

constexpr std::int32_t largest_number = 2'147'483'647;

bool is_word_byte(std::uint8_t byte) { return byte >= byte_first_word && byte <= byte_last_word; }

std::uint8_t byte_at_cursor(const LineBuffer& line) { return line.line_bytes[line.line_cursor]; }

// The markers cover the whole array because text_length and fetch_line find the end of the text by
// meeting one; no byte count is kept.
void clear_text(ScriptText& text) {
    std::memset(text.script_bytes, byte_end_marker, sizeof text.script_bytes);
    text.text_cursor = 0;
    text.line_counter = 0;
}

// Notepad and other editors put these in front of a text.
constexpr std::uint8_t utf8_byte_order_mark[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t utf16_little_endian_mark[] = {0xFF, 0xFE};
constexpr std::uint8_t utf16_big_endian_mark[] = {0xFE, 0xFF};

template <std::size_t length>
bool begins_with_mark(const std::uint8_t* bytes, std::size_t count, const std::uint8_t (&mark)[length]) {
    return count >= length && std::memcmp(bytes, mark, length) == 0;
}

bool is_utf16(const std::uint8_t* bytes, std::size_t count) {
    return begins_with_mark(bytes, count, utf16_little_endian_mark) ||
           begins_with_mark(bytes, count, utf16_big_endian_mark);
}

// The bytes the reader reads: up to the first end marker, without the byte
// that stands behind the file's last one.
std::int32_t text_length(const ScriptText& text) {
    std::int32_t length = 0;
    while (text.script_bytes[length] != byte_end_marker) ++length;
    if (length > 0 && text.script_bytes[length - 1] == byte_after_text) --length;
    return length;
}

// In UTF-16 text of ASCII characters every other byte is 0; Japanese
// characters and the like leave fewer, and a few that end in a zero byte
// fall on the other side. A text of another encoding has next to none.
constexpr std::int32_t utf16_zero_share = 4;     // at least a quarter of one side's bytes
constexpr std::int32_t utf16_zero_dominance = 4;  // four times as many as on the other side

// Reads on from total bytes already stored until wanted bytes are, or the
// file ends.
std::size_t read_file_on(std::FILE* file, std::uint8_t* destination, std::size_t total, std::size_t wanted) {
    while (total < wanted) {
        std::size_t got = std::fread(destination + total, 1, wanted - total, file);
        total += got;
        if (got == 0) break;
    }
    return total;
}

// One byte more than a script may hold, so that an oversized file shows. A
// UTF-8 byte order mark at the start is dropped as if it were not there.
std::size_t read_whole_file(std::FILE* file, std::uint8_t* destination, bool& read_failed) {
    constexpr std::size_t wanted = max_script_bytes + 1;
    std::size_t total = read_file_on(file, destination, 0, wanted);
    if (begins_with_mark(destination, total, utf8_byte_order_mark)) {
        total -= sizeof utf8_byte_order_mark;
        std::memmove(destination, destination + sizeof utf8_byte_order_mark, total);
        std::memset(destination + total, byte_end_marker, sizeof utf8_byte_order_mark);
        // The dropped mark does not count against the limit: of a mark and max_script_bytes of
        // text, the first read leaves max_script_bytes - 2 bytes, and this one fetches the other
        // 2.
        total = read_file_on(file, destination, total, wanted);
    }
    read_failed = std::ferror(file) != 0;
    return total;
}

}  // namespace

bool load_script_bytes(ScriptText& text, const std::uint8_t* bytes, std::size_t count) {
    clear_text(text);
    if (count > static_cast<std::size_t>(max_script_bytes)) return false;
    if (count > 0) std::memcpy(text.script_bytes, bytes, count);
    text.script_bytes[count] = byte_after_text;
    return true;
}

LoadResult load_script(ScriptText& text, platform::FileLayer& files, const char* path,
                       platform::FileIdentity& identity) {
    clear_text(text);
    platform::FileStatus status;
    std::FILE* file = platform::open_for_reading(files, path, status);
    if (file == nullptr) return LoadResult::cannot_open;
    identity = status.identity;
    bool read_failed = false;
    const std::size_t count = read_whole_file(file, text.script_bytes, read_failed);
    files.close(files.context, file);
    if (read_failed) {
        clear_text(text);
        return LoadResult::cannot_open;
    }
    // Tested before the size, so that an oversized UTF-16 file is still refused for its encoding.
    if (is_utf16(text.script_bytes, count)) {
        clear_text(text);
        return LoadResult::utf16;
    }
    if (count > static_cast<std::size_t>(max_script_bytes)) {
        clear_text(text);
        return LoadResult::too_large;
    }
    text.script_bytes[count] = byte_after_text;
    return LoadResult::loaded;
}

bool looks_like_utf16(const ScriptText& text) {
    const std::int32_t length = text_length(text);
    std::int32_t zeros_at[2] = {0, 0};  // at even and at odd offsets
    for (std::int32_t i = 0; i < length; ++i) {
        if (text.script_bytes[i] == 0) ++zeros_at[i % 2];
    }
    // The number of bytes on either side. "#dir" in little-endian UTF-16 is 8 bytes, so 4 pairs,
    // with zeros at all 4 odd offsets: 4 * 4 >= 4 and 4 >= 4 * 0, and the text counts as UTF-16.
    const std::int32_t pairs = length / 2;
    const auto zeros_between_characters = [pairs](std::int32_t here, std::int32_t there) {
        return here > 0 && here * utf16_zero_share >= pairs && here >= utf16_zero_dominance * there;
    };
    return zeros_between_characters(zeros_at[0], zeros_at[1]) || zeros_between_characters(zeros_at[1], zeros_at[0]);
}

std::int32_t lone_cr_count(const ScriptText& text) {
    const std::int32_t length = text_length(text);
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        if (text.script_bytes[i] != byte_cr) continue;
        while (i + 1 < length && text.script_bytes[i + 1] == byte_cr) ++i;
        // i now stands on the last CR of its run. "a\r\rb" counts one and "a\r\nb" none; a CR that
        // ends the text hides nothing and is not counted.
        if (i + 1 < length && text.script_bytes[i + 1] != byte_lf) ++count;
    }
    return count;
}

// A line ends at an LF, at a terminator byte in the text itself or after max_line_bytes. The rest
// of a longer line comes with the next fetch and counts as another line.
void fetch_line(ScriptText& text, LineBuffer& line) {
    std::int32_t written = 0;
    std::int32_t taken = 0;
    while (taken < max_line_bytes) {
        std::uint8_t byte = text.script_bytes[text.text_cursor++];
        ++taken;
        // The cursor steps back onto the marker, so each further fetch meets it again and gives an
        // empty line. The CR is an extra byte: when the marker is the last byte a line may take,
        // the final terminator lands at index max_line_bytes + 1, so line_capacity has to be at
        // least max_line_bytes + 2.
        if (byte == byte_end_marker) {
            line.line_bytes[written++] = byte_cr;
            --text.text_cursor;
            byte = byte_terminator;
        } else if (byte == byte_lf) {
            byte = byte_terminator;
        }
        line.line_bytes[written++] = byte;
        if (byte == byte_terminator) break;
    }
    line.line_bytes[written] = byte_terminator;
    line.line_cursor = 0;
    ++text.line_counter;
}

bool text_remaining(const ScriptText& text) { return text.script_bytes[text.text_cursor] != byte_end_marker; }

std::int32_t current_line_number(const ScriptText& text) { return text.line_counter; }

void skip_blanks(LineBuffer& line) {
    for (;;) {
        std::uint8_t byte = byte_at_cursor(line);
        if (byte == byte_terminator) return;
        // Skipped together with the byte after it, which may have the value of a letter and would
        // otherwise begin a word. The terminator stays, or the cursor would leave the line.
        if (byte >= byte_first_lead) {
            ++line.line_cursor;
            if (byte_at_cursor(line) != byte_terminator) ++line.line_cursor;
            continue;
        }
        if (byte == byte_cr || byte > byte_last_blank) return;
        ++line.line_cursor;
    }
}

bool line_is_empty(const LineBuffer& line) {
    std::uint8_t byte = byte_at_cursor(line);
    return byte == byte_cr || byte == byte_terminator;
}

void skip_empty_lines(ScriptText& text, LineBuffer& line) {
    skip_blanks(line);
    while (line_is_empty(line)) {
        fetch_line(text, line);
        skip_blanks(line);
        // At the end of the text fetch_line gives empty lines without end, so this test stops the
        // loop. The line just fetched may hold the last command or be empty; the caller has to
        // look.
        if (!text_remaining(text)) return;
    }
}

bool is_comment_line(const LineBuffer& line) {
    for (const char* mark : comment_marks) {
        if (line_begins_with(line, mark)) return true;
    }
    return false;
}

// Compares a prefix, not a whole word: a line with #dirout also begins with #dir, so the longer
// keyword has to be tried first.
bool line_begins_with(const LineBuffer& line, const char* keyword) {
    const std::uint8_t* bytes = line.line_bytes + line.line_cursor;
    for (std::size_t i = 0; keyword[i] != '\0'; ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(keyword[i])) return false;
    }
    return true;
}

bool take_token(LineBuffer& line, char* destination, std::size_t capacity) {
    skip_blanks(line);
    std::size_t kept = 0;
    bool whole = true;
    while (is_word_byte(byte_at_cursor(line))) {
        char byte = static_cast<char>(byte_at_cursor(line));
        ++line.line_cursor;
        if (kept + 1 < capacity) {
            destination[kept++] = byte;
        } else {
            whole = false;
        }
        // This byte ends the word but belongs to it, so it is stored before the loop stops.
        if (byte == byte_word_end) break;
    }
    destination[kept] = '\0';
    return whole;
}

// Blanks are skipped only after a sign; the caller skips those before the number. Without a digit
// the result is 0, just as for a written 0.
std::int32_t take_number(LineBuffer& line) {
    std::int32_t sign = 1;
    if (byte_at_cursor(line) == '-') {
        sign = -1;
        ++line.line_cursor;
        skip_blanks(line);
    }
    if (byte_at_cursor(line) == '+') {
        sign = 1;
        ++line.line_cursor;
        skip_blanks(line);
    }
    std::int32_t value = 0;
    while (byte_at_cursor(line) >= '0' && byte_at_cursor(line) <= '9') {
        std::int32_t digit = byte_at_cursor(line) - '0';
        // Tested before multiplying, so that nothing overflows. After 214,748,364 a digit 7
        // passes, since (2,147,483,647 - 7) / 10 is 214,748,364, and gives the largest number
        // exactly; an 8 lowers the bound to 214,748,363 and saturates.
        value = value > (largest_number - digit) / 10 ? largest_number : value * 10 + digit;
        ++line.line_cursor;
    }
    return sign * value;
}

}  // namespace cgreel::script
