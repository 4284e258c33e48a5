#include "script/script_parser.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "script/save_words.hpp"

namespace cgreel::script {
namespace {

// Neither a blank nor a byte of a word.
constexpr std::uint8_t byte_delete = 127;

struct Keyword {
    const char* text;
    CommandKind kind;
};

// Matched as prefixes in this order, so every keyword stands before the
// keywords that are its own prefixes.
constexpr Keyword keyword_table[] = {
    {"#dirout", CommandKind::output_dir},  {"#dir", CommandKind::input_dir},
    {"#mesh_on", CommandKind::mesh_on},    {"#mesh_off", CommandKind::mesh_off},
    {"#adjust_on", CommandKind::adjust_on}, {"#adjust_off", CommandKind::adjust_off},
    {"#area_loop", CommandKind::area_loop}, {"#area", CommandKind::area},
    {"#ypos", CommandKind::ypos},          {"#xpos", CommandKind::xpos},
    {"#save", CommandKind::save},
};

constexpr auto keyword_name_table = [] {
    std::array<const char*, std::size(keyword_table)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = keyword_table[i].text;
    return names;
}();

CommandKind kind_of_line(const LineBuffer& line) {
    for (const Keyword& keyword : keyword_table) {
        if (line_begins_with(line, keyword.text)) return keyword.kind;
    }
    return CommandKind::picture;
}

// Letters of either case count as one.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool keyword_byte(char c) { return c == keyword_mark || c == '_' || (folded(c) >= 'a' && folded(c) <= 'z'); }

// Levenshtein distance between the first a_length bytes of a and b.
std::size_t edit_distance(const char* a, std::size_t a_length, const char* b) {
    std::size_t row[word_capacity + 1];
    const std::size_t b_length = std::strlen(b);
    for (std::size_t j = 0; j <= b_length; ++j) row[j] = j;
    for (std::size_t i = 1; i <= a_length; ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b_length; ++j) {
            const std::size_t above = row[j];
            const std::size_t replaced = diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1);
            row[j] = std::min({replaced, above + 1, row[j - 1] + 1});
            diagonal = above;
        }
    }
    return row[b_length];
}

// Moves the line on to the next that the run reads, past empty lines and
// comments; false when the text holds no more. A last line without a line
// end, or one right before an end marker, is still a line the user wrote.
bool fetch_command_line(ScriptText& text, LineBuffer& line) {
    fetch_line(text, line);
    skip_empty_lines(text, line);
    while (is_comment_line(line)) {
        fetch_line(text, line);
        skip_empty_lines(text, line);
    }
    return text_remaining(text) || !line_is_empty(line);
}

// A command's own keyword is read like any word and then not needed.
void skip_keyword_word(LineBuffer& line) {
    char keyword_word[word_capacity];
    skip_blanks(line);
    take_token(line, keyword_word);
}

void read_word(LineBuffer& line, CommandWord& word) { word.fits = take_token(line, word.text); }

void read_number(LineBuffer& line, CommandNumber& number) {
    const std::int32_t begin = line.line_cursor;
    number.value = take_number(line);
    copy_line_text(line, begin, line.line_cursor, number.written);
}

void read_folder(LineBuffer& line, Command& command) {
    skip_keyword_word(line);
    skip_blanks(line);
    read_word(line, command.first);
}

void read_setting_number(LineBuffer& line, Command& command) {
    skip_keyword_word(line);
    skip_blanks(line);
    read_number(line, command.number);
}

// ---------------------------------------------------------------- #save

// A word of a #save line and where it stands on the line.
struct LineWord {
    char text[word_capacity];
    std::int32_t begin;
    std::int32_t end;
};

// In the order a #save line takes them.
enum class SaveRole { file, speed, format };

constexpr int save_word_count = 3;

// A number as the reader takes it, and nothing else.
bool is_number_word(const char* word) {
    std::size_t at = 0;
    if (word[at] == '-') ++at;
    if (word[at] == '+') ++at;
    if (word[at] == '\0') return false;
    for (; word[at] != '\0'; ++at) {
        if (word[at] < '0' || word[at] > '9') return false;
    }
    return true;
}

SaveRole role_of(const char* word) {
    container::ContainerFormat format = container::ContainerFormat::beta;
    if (format_named(word, format)) return SaveRole::format;
    return is_number_word(word) ? SaveRole::speed : SaveRole::file;
}

// The first three words after the keyword; false when one is missing or
// longer than a word holds.
bool take_save_words(const LineBuffer& line, LineWord (&words)[save_word_count], std::int32_t& keyword_begin) {
    LineBuffer reading = line;
    reading.line_cursor = 0;
    skip_blanks(reading);
    keyword_begin = reading.line_cursor;
    char keyword[line_capacity];
    take_token(reading, keyword);
    for (LineWord& word : words) {
        skip_blanks(reading);
        word.begin = reading.line_cursor;
        if (!take_token(reading, word.text) || word.text[0] == '\0') return false;
        word.end = reading.line_cursor;
    }
    return true;
}

// A #save line whose first three words are a file, a speed and a format,
// each once, in another order; in_order[role] is the word that has it.
bool save_words_out_of_order(const LineBuffer& line, LineWord (&words)[save_word_count],
                             int (&in_order)[save_word_count], std::int32_t& keyword_begin) {
    if (!take_save_words(line, words, keyword_begin)) return false;
    bool taken[save_word_count] = {};
    for (int i = 0; i < save_word_count; ++i) {
        const auto role = static_cast<std::size_t>(role_of(words[i].text));
        if (taken[role]) return false;
        taken[role] = true;
        in_order[role] = i;
    }
    for (int role = 0; role < save_word_count; ++role) {
        if (in_order[role] != role) return true;
    }
    return false;
}

// The line as written and as meant, and the words in the places meant.
void read_save_order(const LineBuffer& line, SaveOrder& order) {
    LineWord words[save_word_count];
    int in_order[save_word_count];
    std::int32_t keyword_begin = 0;
    order.out_of_order = save_words_out_of_order(line, words, in_order, keyword_begin);
    if (!order.out_of_order) return;
    const LineWord& file = words[in_order[static_cast<int>(SaveRole::file)]];
    const LineWord& speed = words[in_order[static_cast<int>(SaveRole::speed)]];
    const LineWord& format = words[in_order[static_cast<int>(SaveRole::format)]];
    copy_line_text(line, keyword_begin, words[save_word_count - 1].end, order.written);
    std::snprintf(order.meant, sizeof order.meant, "#save %s %s %s", file.text, speed.text, format.text);
    std::strcpy(order.file, file.text);
    LineBuffer number = line;
    number.line_cursor = speed.begin;
    read_number(number, order.speed);
    std::strcpy(order.format, format.text);
}

// #save FILE SPEED FORMAT: every word is read before any is judged.
void read_save(LineBuffer& line, Command& command) {
    skip_keyword_word(line);
    skip_blanks(line);
    read_word(line, command.first);
    skip_blanks(line);
    read_number(line, command.number);
    skip_blanks(line);
    take_token(line, command.format);
    read_save_order(line, command.save_order);
}

// ---------------------------------------------------------------- pictures

bool looks_like_comment(const char* word) {
    if (word[0] == keyword_mark) return true;
    for (const char* mark : comment_marks) {
        if (std::strncmp(word, mark, std::strlen(mark)) == 0) return true;
    }
    return false;
}

// What the run passes over after the preview word: a comment there is read
// as the preview.
void read_preview_note(const LineBuffer& line, std::int32_t written, Command& command) {
    command.preview_note = PreviewNote::none;
    if (looks_like_comment(command.second.text)) {
        command.preview_note = PreviewNote::like_comment;
        return;
    }
    LineBuffer rest = line;
    skip_blanks(rest);
    if (line_is_empty(rest) || rest.line_cursor >= written) return;
    command.preview_note = PreviewNote::words_after;
    copy_line_text(rest, rest.line_cursor, written, command.words_after_preview);
}

void read_picture(LineBuffer& line, std::int32_t written, Command& command) {
    command.unknown_keyword = line.line_bytes[line.line_cursor] == keyword_mark;
    if (command.unknown_keyword) {
        LineBuffer reading = line;
        take_token(reading, command.keyword_word);
        command.nearest_keyword = nearest_keyword(command.keyword_word);
    }
    read_word(line, command.first);
    read_word(line, command.second);
    read_preview_note(line, written, command);
}

// ---------------------------------------------------------------- cut words

// A word as the user sees it: bytes above the blanks, whatever the reader
// makes of those of 128 or more.
bool written_word_byte(std::uint8_t byte) { return byte > byte_last_blank && byte != byte_delete; }

// The words the reader takes from the line's bytes begin to end, a blank
// where it passed over bytes between two of them; never longer than the
// bytes they come from.
void words_read_within(const LineBuffer& line, std::int32_t begin, std::int32_t end, char (&words)[line_capacity]) {
    LineBuffer reading = line;
    reading.line_cursor = 0;
    std::size_t length = 0;
    std::int32_t last_word_end = begin;
    for (;;) {
        skip_blanks(reading);
        const std::int32_t word_start = reading.line_cursor;
        if (word_start >= end) break;
        char word[line_capacity];
        take_token(reading, word);
        if (reading.line_cursor == word_start) break;
        if (word_start < begin) continue;
        if (length > 0 && word_start > last_word_end) words[length++] = ' ';
        const std::size_t word_length = std::strlen(word);
        std::memcpy(words + length, word, word_length);
        length += word_length;
        last_word_end = reading.line_cursor;
    }
    words[length] = '\0';
}

// The words the command read, up to where its reading stopped, that bytes
// of 128 or more cut, among the bytes the user wrote.
void read_cut_words(const LineBuffer& line, std::int32_t written, Command& command) {
    const std::int32_t end = std::min(line.line_cursor, written);
    command.cut_count = 0;
    std::int32_t at = 0;
    while (at < end) {
        if (!written_word_byte(line.line_bytes[at])) {
            ++at;
            continue;
        }
        const std::int32_t begin = at;
        bool cut = false;
        for (; at < written && written_word_byte(line.line_bytes[at]); ++at) {
            cut = cut || line.line_bytes[at] >= byte_first_lead;
        }
        if (!cut || command.cut_count == max_cut_words) continue;
        words_read_within(line, begin, at, command.cut[command.cut_count++].words);
    }
    copy_line_text(line, 0, written, command.written);
}

// Where the bytes the user wrote end: at the line's CR or its end, and
// before the byte the text keeps behind the file's last one, which a last
// line without a line end holds.
std::int32_t written_end(const ScriptText& text, const LineBuffer& line) {
    std::int32_t end = 0;
    while (line.line_bytes[end] != byte_cr && line.line_bytes[end] != byte_terminator) ++end;
    if (!text_remaining(text) && end > 0 && line.line_bytes[end - 1] == byte_after_text) --end;
    return end;
}

void read_command_words(LineBuffer& line, std::int32_t written, Command& command) {
    switch (command.kind) {
    case CommandKind::picture: read_picture(line, written, command); return;
    case CommandKind::input_dir:
    case CommandKind::output_dir: read_folder(line, command); return;
    case CommandKind::area:
    case CommandKind::ypos:
    case CommandKind::xpos: read_setting_number(line, command); return;
    case CommandKind::save: read_save(line, command); return;
    // The switches read nothing after their keyword.
    case CommandKind::mesh_on:
    case CommandKind::mesh_off:
    case CommandKind::adjust_on:
    case CommandKind::adjust_off:
    case CommandKind::area_loop: return;
    }
}

}  // namespace

bool read_command(ScriptText& text, LineBuffer& line, Command& command) {
    if (!fetch_command_line(text, line)) return false;
    command.kind = kind_of_line(line);
    command.line = current_line_number(text);
    command.unknown_keyword = false;
    command.preview_note = PreviewNote::none;
    command.save_order.out_of_order = false;
    const std::int32_t written = written_end(text, line);
    read_command_words(line, written, command);
    read_cut_words(line, written, command);
    return true;
}

std::span<const char* const> keyword_names() { return keyword_name_table; }

// Only the word's leading keyword bytes are compared: "#ares50" was meant
// as "#area 50". A keyword is near enough when at most half its bytes, or
// half the word's, differ.
const char* nearest_keyword(const char* word) {
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(max_word_length) && keyword_byte(word[length])) ++length;
    const char* nearest = "";
    std::size_t nearest_distance = 0;
    for (const Keyword& keyword : keyword_table) {
        const std::size_t distance = edit_distance(word, length, keyword.text);
        const std::size_t longer = std::max(length, std::strlen(keyword.text));
        if (2 * distance <= longer && (nearest[0] == '\0' || distance < nearest_distance)) {
            nearest = keyword.text;
            nearest_distance = distance;
        }
    }
    return nearest;
}

bool append_separator(char* text, std::size_t capacity) {
    std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] == path_separator) return true;
    if (length + 2 > capacity) return false;
    text[length] = path_separator;
    text[length + 1] = '\0';
    return true;
}

void copy_line_text(const LineBuffer& line, std::int32_t begin, std::int32_t end, char (&text)[line_capacity]) {
    std::int32_t length = 0;
    for (std::int32_t i = begin; i < end && line.line_bytes[i] != byte_cr && line.line_bytes[i] != byte_terminator;
         ++i) {
        text[length++] = static_cast<char>(line.line_bytes[i]);
    }
    text[length] = '\0';
}

}  // namespace cgreel::script
