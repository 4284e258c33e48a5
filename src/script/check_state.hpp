// What a check of a script finds, and what it keeps while it reads the
// script. A check takes the commands a run takes and converts and writes
// nothing: the checker (check.hpp) says what it finds and where, the
// check's report (check_report.hpp) says it in words.
#pragma once

#include <cstdint>

#include "common/limits.hpp"
#include "picture/picture_reader.hpp"
#include "platform/file_layer.hpp"
#include "script/output_rules.hpp"

namespace cgreel::script {

enum class FindingKind {
    // Errors: a run stops at the first of these.
    script_unopenable,
    script_too_large,
    script_utf16,
    script_utf16_unmarked,
    area_range,
    xpos_range,
    ypos_range,
    speed_range,
    format_word,
    save_words_out_of_order,
    word_too_long,
    folder_too_long,
    joined_path_too_long,
    too_many_frames,
    picture_missing,
    picture_not_a_file,
    picture_refused,
    picture_of_other_kind,
    container_refused,
    container_not_placed,
    // Warnings: the run goes on, but probably not as meant.
    unknown_keyword,
    word_cut,
    preview_like_comment,
    words_after_preview,
    preview_of_repeat,
    preview_is_output_folder,
    preview_refused,
    preview_not_placed,
    no_save,
    frames_unsaved,
    lone_cr_line_ends,
    window_past_picture,
    // Notes: how a run will read a picture, what a check leaves unread, and
    // where a missing picture is.
    picture_brought_within,
    picture_turned,
    picture_beside_script,
    picture_fifo_or_device,
    preview_fifo_or_device,
    container_fifo_or_device,
};

inline bool is_error(FindingKind kind) { return kind < FindingKind::unknown_keyword; }
inline bool is_note(FindingKind kind) { return kind >= FindingKind::picture_brought_within; }

// One finding and what its text needs; what a kind does not use stays empty.
struct Finding {
    FindingKind kind = FindingKind::script_unopenable;
    std::int32_t line = 0;    // 0 for the script as a whole
    const char* subject = "";  // the word, number or path it is about, as read
    const char* detail = "";   // a second one: a suggestion, a folder, the line as written
    std::int64_t count = 0;    // a length, a size, a frame number, a number of frames or lines, a percentage
    std::int32_t area = 0;     // a whole #area that would do, 0 for none
    platform::FileKind file_kind = platform::FileKind::missing;
    picture::PictureRefusal refusal = picture::PictureRefusal::none;
    picture::PictureFacts facts = {};
    OutputRefusal output_refusal = OutputRefusal::none;
    OutputPlace place = OutputPlace::fits;
};

// Takes each finding as it is made: in line order, but for the warnings
// about the script's end, which come last.
struct FindingSink {
    void* context;
    void (*take)(void* context, const Finding& finding);
};

// A preview that the run would have written by the time a later line reads
// it.
struct PlannedPreview {
    char path[word_capacity];
    bool existed;
    platform::FileIdentity identity;  // of the file it replaces
    bool read;                        // by a later picture line: an input from then on
};

// The window that ran past the picture last told: the lines after it that
// do the same with the same picture size and #area are not told again.
struct TallWindow {
    std::int64_t width;
    std::int64_t height;
    float area;
    bool operator==(const TallWindow&) const = default;
};

struct CheckState {
    FindingSink sink;
    const char* script_path = "";  // as the command line gives it
    bool save_seen;
    std::int32_t frames_saved;        // at the last #save
    std::int32_t first_unsaved_line;  // of the first frame after it; 0 for none
    bool frame_limit_told;
    bool script_folder_told;
    TallWindow tall_window_told;  // all 0 for none
    std::int32_t planned_count;
    PlannedPreview planned[max_frames];
};

}  // namespace cgreel::script
