#include "script/check.hpp"

#include <cstring>

#include "container/container_writer.hpp"
#include "picture/exif_orientation.hpp"
#include "script/command_loop.hpp"

namespace cgreel::script {
namespace {

// Neither a blank nor a byte of a word.
constexpr std::uint8_t byte_delete = 127;

void tell(Run& run, Finding finding, std::int32_t line) {
    finding.line = line;
    run.check.sink.take(run.check.sink.context, finding);
}

void note(Run& run, const Finding& finding) { tell(run, finding, current_line_number(run.text)); }

// The line's bytes from begin up to end, its CR or its end.
void copy_line_text(const LineBuffer& line, std::int32_t begin, std::int32_t end, char (&text)[line_capacity]) {
    std::int32_t length = 0;
    for (std::int32_t i = begin; i < end && line.line_bytes[i] != byte_cr && line.line_bytes[i] != byte_terminator;
         ++i) {
        text[length++] = static_cast<char>(line.line_bytes[i]);
    }
    text[length] = '\0';
}

ScriptResult picture_failure(const Run& run) {
    return {ScriptStatus::picture_unreadable, current_line_number(run.text)};
}

// The preview an earlier line puts at path, however path is spelt; null
// for none.
PlannedPreview* planned_preview_at(CheckState& check, const char* path, const platform::FileStatus& status) {
    for (std::int32_t i = 0; i < check.planned_count; ++i) {
        PlannedPreview& planned = check.planned[i];
        if (std::strcmp(planned.path, path) == 0) return &planned;
        if (planned.existed && status.kind != platform::FileKind::missing && planned.identity == status.identity) {
            return &planned;
        }
    }
    return nullptr;
}

// Looked up only when some preview is planned: most scripts plan none, and
// a look at a file costs about as much as the rest of a picture's check.
PlannedPreview* planned_preview_at(Run& run, const char* path, platform::FileStatus& status) {
    status = platform::no_file;
    if (run.check.planned_count == 0) return nullptr;
    status = platform::status_of(run.files, path);
    return planned_preview_at(run.check, path, status);
}

void plan_preview(Run& run, const char* path) {
    CheckState& check = run.check;
    const platform::FileStatus status = platform::status_of(run.files, path);
    if (check.planned_count == max_frames || planned_preview_at(check, path, status) != nullptr) return;
    PlannedPreview& planned = check.planned[check.planned_count++];
    std::strcpy(planned.path, path);
    planned.existed = status.kind != platform::FileKind::missing;
    planned.identity = status.identity;
    planned.read = false;
}

// The rules the run applies, and one that only a check needs: the run has
// written the preview a picture line read, and so knows it as an input.
OutputRefusal refusal_of_output(Run& run, const char* path, OutputRefusal by_the_rules) {
    if (by_the_rules != OutputRefusal::none) return by_the_rules;
    platform::FileStatus status{};
    const PlannedPreview* planned = planned_preview_at(run, path, status);
    return planned != nullptr && planned->read ? OutputRefusal::replaces_input : OutputRefusal::none;
}

// Why a picture that cannot be opened is not read.
ScriptResult refuse_unopenable_picture(Run& run, const char* path, const picture::PictureFacts& facts) {
    const platform::FileKind kind = platform::status_of(run.files, path).kind;
    if (kind == platform::FileKind::missing) {
        return refuse(run, picture_failure(run), {.kind = FindingKind::picture_missing, .subject = path});
    }
    if (kind != platform::FileKind::regular) {
        return refuse(run, picture_failure(run),
                      {.kind = FindingKind::picture_not_a_file, .subject = path, .file_kind = kind});
    }
    return refuse(run, picture_failure(run),
                  {.kind = FindingKind::picture_refused, .subject = path,
                   .refusal = picture::PictureRefusal::cannot_open, .facts = facts});
}

// What a load of the picture would refuse, from its headers. A preview an
// earlier line writes is a picture the tool reads.
ScriptResult check_picture(Run& run, const char* path) {
    platform::FileStatus status{};
    PlannedPreview* planned = planned_preview_at(run, path, status);
    if (planned != nullptr) {
        planned->read = true;
        if (status.kind != platform::FileKind::missing) platform::remember_input(run.inputs, status.identity);
        return script_ran;
    }
    picture::PictureReader& reader = run.picture.reader;
    picture::PictureFacts facts{};
    const picture::PictureRefusal refusal = picture::inspect_picture(reader, run.files, path, facts);
    if (refusal == picture::PictureRefusal::cannot_open) return refuse_unopenable_picture(run, path, facts);
    if (refusal != picture::PictureRefusal::none) {
        return refuse(run, picture_failure(run),
                      {.kind = FindingKind::picture_refused, .subject = path, .refusal = refusal, .facts = facts});
    }
    platform::remember_input(run.inputs, reader.file_identity);
    if (facts.scale_eighths != picture::full_scale || facts.reduction > 1) {
        note(run, {.kind = FindingKind::picture_brought_within, .subject = path, .facts = facts});
    }
    if (facts.orientation != picture::upright) {
        note(run, {.kind = FindingKind::picture_turned, .subject = path, .count = facts.orientation});
    }
    return script_ran;
}

// A line whose preview would not be written is still judged, so that one
// check tells every problem; only a picture that loads leaves a preview for
// later lines.
void check_preview(Run& run, bool is_new, bool loads, const char* preview_path, const char* preview_word) {
    if (preview_path[0] == '\0') return;
    if (preview_word[0] == '\0') {
        if (is_new) note(run, {.kind = FindingKind::preview_is_output_folder, .subject = preview_path});
        return;
    }
    if (!is_new) {
        note(run, {.kind = FindingKind::preview_of_repeat, .subject = preview_path});
        return;
    }
    const OutputRefusal refusal =
        refusal_of_output(run, preview_path, preview_refusal(run.files, run.inputs, preview_path));
    if (refusal != OutputRefusal::none) {
        note(run, {.kind = FindingKind::preview_refused, .subject = preview_path, .output_refusal = refusal});
        return;
    }
    char folder[word_capacity];
    const OutputPlace place = output_place(run.files, preview_path, folder);
    if (place != OutputPlace::fits) {
        note(run, {.kind = FindingKind::preview_not_placed, .subject = preview_path, .detail = folder, .place = place});
        return;
    }
    if (loads) plan_preview(run, preview_path);
}

bool looks_like_comment(const char* word) {
    if (word[0] == keyword_mark) return true;
    for (const char* mark : comment_marks) {
        if (std::strncmp(word, mark, std::strlen(mark)) == 0) return true;
    }
    return false;
}

// What the run passes over after the preview word: a comment there is read
// as the preview.
void note_preview_words(Run& run, const char* preview_word) {
    if (looks_like_comment(preview_word)) {
        note(run, {.kind = FindingKind::preview_like_comment, .subject = preview_word});
        return;
    }
    LineBuffer rest = run.line;
    skip_blanks(rest);
    if (line_is_empty(rest)) return;
    char words[line_capacity];
    copy_line_text(rest, rest.line_cursor, line_capacity, words);
    note(run, {.kind = FindingKind::words_after_preview, .subject = preview_word, .detail = words});
}

ScriptResult check_container(Run& run, const char* path) {
    const OutputRefusal refusal = refusal_of_output(run, path, container_refusal(run.files, run.inputs, path));
    if (refusal != OutputRefusal::none) {
        const ScriptStatus status = refusal == OutputRefusal::replaces_input ? ScriptStatus::container_replaces_input
                                                                             : ScriptStatus::container_replaces_other_file;
        return refuse(run, failure(status),
                      {.kind = FindingKind::container_refused, .subject = path, .output_refusal = refusal});
    }
    char folder[word_capacity];
    const OutputPlace place = output_place(run.files, path, folder);
    if (place != OutputPlace::fits) {
        return refuse(run, failure(ScriptStatus::container_unopenable),
                      {.kind = FindingKind::container_not_placed, .subject = path, .detail = folder, .place = place});
    }
    return script_ran;
}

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

}  // namespace

void start_check(CheckState& check) {
    check.save_seen = false;
    check.frames_saved = 0;
    check.first_unsaved_line = 0;
    check.frame_limit_told = false;
    check.planned_count = 0;
}

ScriptResult refuse(Run& run, const ScriptResult& result, const Finding& finding) {
    if (checking(run)) note(run, finding);
    return result;
}

ScriptResult refuse_number(Run& run, const ScriptResult& result, FindingKind kind, std::int32_t begin,
                           std::int32_t end) {
    if (!checking(run)) return result;
    char number[line_capacity];
    copy_line_text(run.line, begin, end, number);
    note(run, {.kind = kind, .subject = number});
    return result;
}

ScriptResult refuse_extra_frame(Run& run) {
    const ScriptResult result = failure(ScriptStatus::too_many_frames);
    if (!checking(run) || run.check.frame_limit_told) return result;
    run.check.frame_limit_told = true;
    return refuse(run, result, {.kind = FindingKind::too_many_frames, .count = max_frames + 1});
}

ScriptResult note_unloaded_script(Run& run, const char* path, LoadResult loaded) {
    const platform::FileStatus status = platform::status_of(run.files, path);
    switch (loaded) {
    case LoadResult::too_large:
        tell(run, {.kind = FindingKind::script_too_large, .count = static_cast<std::int64_t>(status.size)}, 0);
        return failure(ScriptStatus::script_too_large);
    case LoadResult::utf16: tell(run, {.kind = FindingKind::script_utf16}, 0); break;
    case LoadResult::cannot_open:
    case LoadResult::loaded:
        tell(run, {.kind = FindingKind::script_unopenable, .file_kind = status.kind}, 0);
        break;
    }
    return failure(ScriptStatus::script_unreadable);
}

ScriptResult check_save_line(Run& run, const SaveWords& words) {
    CheckState& check = run.check;
    check.save_seen = true;
    check.frames_saved = run.frames.frame_count;
    check.first_unsaved_line = 0;
    // Judged in the order the run judges them: the first is what it stops at.
    ScriptResult first = script_ran;
    const auto keep_first = [&first](const ScriptResult& result) {
        if (first.status == ScriptStatus::ok) first = result;
    };
    if (!words.name_fits) {
        keep_first(refuse(run, failure(ScriptStatus::path_too_long),
                          {.kind = FindingKind::word_too_long, .subject = words.file_name}));
    }
    if (words.speed < container::min_speed || words.speed > container::max_speed) {
        keep_first(refuse_number(run, failure(ScriptStatus::speed_range), FindingKind::speed_range, words.speed_begin,
                                 words.speed_end));
    }
    container::ContainerFormat format = container::ContainerFormat::beta;
    if (!container::format_named(words.format_word, format)) {
        keep_first(refuse(run, failure(ScriptStatus::format_word),
                          {.kind = FindingKind::format_word, .subject = words.format_word}));
    }
    if (words.name_fits) keep_first(check_container(run, words.file_name));
    return first;
}

ScriptResult check_picture_line(Run& run, bool is_new, const char* input_path, const char* preview_path,
                                const char* preview_word) {
    note_preview_words(run, preview_word);
    const ScriptResult result = is_new ? check_picture(run, input_path) : script_ran;
    check_preview(run, is_new, result.status == ScriptStatus::ok, preview_path, preview_word);
    if (run.check.first_unsaved_line == 0) run.check.first_unsaved_line = current_line_number(run.text);
    return result;
}

void note_unknown_keyword(Run& run) {
    if (!checking(run) || run.line.line_bytes[run.line.line_cursor] != keyword_mark) return;
    LineBuffer reading = run.line;
    char word[line_capacity];
    take_token(reading, word);
    note(run, {.kind = FindingKind::unknown_keyword, .subject = word, .detail = nearest_keyword(word)});
}

void note_cut_words(Run& run) {
    if (!checking(run)) return;
    const LineBuffer& line = run.line;
    const std::int32_t end = line.line_cursor;
    std::int32_t at = 0;
    while (at < end) {
        if (!written_word_byte(line.line_bytes[at])) {
            ++at;
            continue;
        }
        const std::int32_t begin = at;
        bool cut = false;
        for (; written_word_byte(line.line_bytes[at]); ++at) cut = cut || line.line_bytes[at] >= byte_first_lead;
        if (!cut) continue;
        char words[line_capacity];
        char written[line_capacity];
        words_read_within(line, begin, at, words);
        copy_line_text(line, 0, line_capacity, written);
        note(run, {.kind = FindingKind::word_cut, .subject = words, .detail = written});
    }
}

void finish_check(Run& run) {
    const CheckState& check = run.check;
    if (!check.save_seen) {
        tell(run, {.kind = FindingKind::no_save, .count = run.frames.frame_count}, 0);
        return;
    }
    const std::int32_t unsaved = run.frames.frame_count - check.frames_saved;
    if (unsaved > 0) tell(run, {.kind = FindingKind::frames_unsaved, .count = unsaved}, check.first_unsaved_line);
}

}  // namespace cgreel::script
