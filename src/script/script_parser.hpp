// A script read as typed commands, one line at a time: the keyword a line
// begins with, the words and the number it reads, and what a check may
// tell of its words without looking at a file. The reading has no side
// effect beyond the text's and the line's cursors, so a run and a check
// take the same commands from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/limits.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {

enum class CommandKind {
    picture,
    input_dir,   // #dir
    output_dir,  // #dirout
    mesh_on,
    mesh_off,
    adjust_on,
    adjust_off,
    area_loop,
    area,
    ypos,
    xpos,
    save,
};

struct CommandWord {
    char text[word_capacity];  // cut to what a word holds
    bool fits;                 // the whole word was kept
};

// A number as read, and as it stands on the line.
struct CommandNumber {
    std::int32_t value;
    char written[line_capacity];
};

// What the words after a picture line's preview tell a check.
enum class PreviewNote { none, like_comment, words_after };

// A word of the line that bytes of 128 or more cut, as the reader reads
// the bytes it stands in.
struct CutWord {
    char words[line_capacity];
};

// Every word of a line has a byte; a word a blank and a byte of 128 or more.
inline constexpr int max_cut_words = line_capacity / 2;

// #save words as meant, when the line names its file, speed and format in
// another order.
struct SaveOrder {
    bool out_of_order;
    char written[line_capacity];
    char meant[sizeof "#save" + 3 * word_capacity];
    char file[word_capacity];
    CommandNumber speed;
    char format[word_capacity];
};

struct Command {
    CommandKind kind;
    std::int32_t line;
    CommandWord first;     // a picture, a folder or a #save file
    CommandWord second;    // a picture line's preview
    CommandNumber number;  // the value of #area, #xpos or #ypos, the speed of #save
    char format[word_capacity];  // of #save
    SaveOrder save_order;
    // A picture line that begins with '#': the word and the nearest keyword.
    bool unknown_keyword;
    char keyword_word[line_capacity];
    const char* nearest_keyword;
    PreviewNote preview_note;
    char words_after_preview[line_capacity];
    // The words cut among those the command reads, and the line as written.
    std::int32_t cut_count;
    CutWord cut[max_cut_words];
    char written[line_capacity];
};

// Reads the next command of the text into command, past empty lines and
// comments; false when the text holds none. line is the reader's buffer.
bool read_command(ScriptText& text, LineBuffer& line, Command& command);

// The keywords that begin a command line, in the order they are matched.
std::span<const char* const> keyword_names();

// The keyword nearest to word by edit distance, upper and lower case alike;
// empty when none is near enough to be what word was meant to be.
const char* nearest_keyword(const char* word);

// Every keyword begins with it.
inline constexpr char keyword_mark = '#';

// Appends '\' unless text is empty or already ends in it. False, and text
// unchanged, when the separator would not fit.
bool append_separator(char* text, std::size_t capacity);

// The line's bytes from begin up to end, its CR or its end.
void copy_line_text(const LineBuffer& line, std::int32_t begin, std::int32_t end, char (&text)[line_capacity]);

}  // namespace cgreel::script
