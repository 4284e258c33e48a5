// The check's side of the command loop: what picture lines and #save lines
// do in a check instead of converting and writing, and what is found about
// the words of every line. Those the run calls too change nothing of a run
// that is not a check.
#pragma once

#include <cstdint>

#include "script/run.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {

inline bool checking(const Run& run) { return run.mode == RunMode::check; }

void start_check(CheckState& check);

// A line refused: the result as it is, and in a check the finding, on the
// current line.
ScriptResult refuse(Run& run, const ScriptResult& result, const Finding& finding);

// The same for a number, shown as it stands on the line from begin to end.
ScriptResult refuse_number(Run& run, const ScriptResult& result, FindingKind kind, std::int32_t begin,
                           std::int32_t end);

// A picture line past the last frame a script holds; a check tells only the
// first.
ScriptResult refuse_extra_frame(Run& run);

// A script that did not load, in a check.
ScriptResult note_unloaded_script(Run& run, const char* path, LoadResult loaded);

// In a check, before the first line: what the text as a whole shows. False
// when it is no text the lines of which are worth reading.
bool check_script_text(Run& run);

// The words of a #save line: FILE SPEED FORMAT, with where the speed stands.
struct SaveWords {
    char file_name[word_capacity];
    bool name_fits;
    std::int32_t speed;
    std::int32_t speed_begin;
    std::int32_t speed_end;
    char format_word[word_capacity];
};

// A #save line in a check: every word judged, nothing built or written.
ScriptResult check_save_line(Run& run, const SaveWords& words);

// A picture line in a check, its frame registered: the picture's headers
// read instead of converting it, and its preview judged instead of written.
ScriptResult check_picture_line(Run& run, bool is_new, const char* input_path, const char* preview_path,
                                const char* preview_word);

// In a check, before the line is read as a picture line: a line that looks
// like a command.
void note_unknown_keyword(Run& run);

// In a check, after a line has run: the words it read that bytes of 128 or
// more cut.
void note_cut_words(Run& run);

// In a check, after the last line: frames that no #save writes.
void finish_check(Run& run);

}  // namespace cgreel::script
