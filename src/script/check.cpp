#include "script/check.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "container/container_layout.hpp"
#include "picture/exif_orientation.hpp"
#include "picture/resampler_window.hpp"
#include "script/command_loop.hpp"
#include "script/output_rules.hpp"
#include "script/save_words.hpp"

namespace cgreel::script {
namespace {

// Neither a blank nor a byte of a word.
constexpr std::uint8_t byte_delete = 127;

constexpr double whole_percent = 100.0;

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

void plan_preview(Run& run, const char* path, const platform::FileStatus& status) {
    CheckState& check = run.check;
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

// What a check never opens: opening a FIFO waits for the program at its
// other end, and reading a device takes what the run would read.
bool is_fifo_or_device(platform::FileKind kind) {
    return kind == platform::FileKind::fifo || kind == platform::FileKind::device;
}

bool is_absolute(const char* path) { return is_path_separator(path[0]) || (path[0] != '\0' && path[1] == ':'); }

// The length of the path's folder with its last separator; 0 when the path
// has none.
std::size_t folder_prefix_length(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (is_path_separator(path[i])) length = i + 1;
    }
    return length;
}

// A missing picture that the script's folder holds: the user meant paths to
// be taken from there. Said once, at the first such picture.
void note_picture_beside_script(Run& run, const char* path) {
    CheckState& check = run.check;
    const std::size_t folder_length = folder_prefix_length(check.script_path);
    if (check.script_folder_told || folder_length == 0 || folder_length >= platform::native_path_capacity ||
        is_absolute(path)) {
        return;
    }
    char folder[platform::native_path_capacity];
    char beside[platform::native_path_capacity + word_capacity];
    std::memcpy(folder, check.script_path, folder_length);
    folder[folder_length] = '\0';
    std::strcpy(beside, folder);
    std::strcat(beside, path);
    if (platform::status_of(run.files, beside).kind == platform::FileKind::missing) return;
    check.script_folder_told = true;
    note(run, {.kind = FindingKind::picture_beside_script, .subject = path, .detail = folder});
}

ScriptResult refuse_missing_picture(Run& run, const char* path) {
    const ScriptResult result =
        refuse(run, picture_failure(run), {.kind = FindingKind::picture_missing, .subject = path});
    note_picture_beside_script(run, path);
    return result;
}

// Why a picture that cannot be opened is not read.
ScriptResult refuse_unopenable_picture(Run& run, const char* path, platform::FileKind kind,
                                       const picture::PictureFacts& facts) {
    if (kind == platform::FileKind::missing) return refuse_missing_picture(run, path);
    if (kind != platform::FileKind::regular) {
        return refuse(run, picture_failure(run),
                      {.kind = FindingKind::picture_not_a_file, .subject = path, .file_kind = kind});
    }
    return refuse(run, picture_failure(run),
                  {.kind = FindingKind::picture_refused, .subject = path,
                   .refusal = picture::PictureRefusal::cannot_open, .facts = facts});
}

// The largest whole #area whose window, under the other settings, ends
// inside a width x height picture; 0 when none does.
std::int32_t largest_area_inside(picture::ConversionSettings settings, std::int32_t width, std::int32_t height) {
    for (std::int32_t percent = max_area_percent; percent >= min_area_percent; --percent) {
        settings.area = fraction_of_percent(percent);
        if (!(picture::window_share_below(width, height, settings) > 0.0)) return percent;
    }
    return 0;
}

// Without #area_loop a window taller than the picture lies on its top row,
// and the frame's rows below the picture come out black. Told again only
// for another picture size or another #area.
void warn_of_tall_window(Run& run, const char* path, const picture::PictureFacts& facts) {
    const picture::ConversionSettings& settings = run.settings;
    if (settings.area_loop != 0) return;
    const auto width = static_cast<std::int32_t>(facts.loaded_width);
    const auto height = static_cast<std::int32_t>(facts.loaded_height);
    const double below = picture::window_share_below(width, height, settings);
    if (!(below > 0.0)) return;
    const TallWindow window{facts.loaded_width, facts.loaded_height, settings.area};
    if (window == run.check.tall_window_told) return;
    run.check.tall_window_told = window;
    note(run, {.kind = FindingKind::window_past_picture, .subject = path, .count = std::llround(below * whole_percent),
               .area = largest_area_inside(settings, width, height), .facts = facts});
}

// What a load of the picture would refuse, from its headers. A preview an
// earlier line writes is a picture the tool reads.
ScriptResult check_picture(Run& run, const char* path) {
    const platform::FileStatus status = platform::status_of(run.files, path);
    PlannedPreview* planned = planned_preview_at(run.check, path, status);
    if (planned != nullptr) {
        planned->read = true;
        if (status.kind != platform::FileKind::missing) platform::remember_input(run.inputs, status.identity);
        return script_ran;
    }
    if (is_fifo_or_device(status.kind)) {
        note(run, {.kind = FindingKind::picture_fifo_or_device, .subject = path, .file_kind = status.kind});
        return script_ran;
    }
    picture::PictureReader& reader = run.picture.reader;
    picture::PictureFacts facts{};
    const picture::PictureRefusal refusal = picture::inspect_picture(reader, run.files, path, facts);
    if (refusal == picture::PictureRefusal::cannot_open) {
        return refuse_unopenable_picture(run, path, status.kind, facts);
    }
    if (refusal != picture::PictureRefusal::none) {
        const bool foreign = facts.foreign != picture::ForeignKind::none;
        const FindingKind kind = foreign ? FindingKind::picture_of_other_kind : FindingKind::picture_refused;
        return refuse(run, picture_failure(run), {.kind = kind, .subject = path, .refusal = refusal, .facts = facts});
    }
    platform::remember_input(run.inputs, reader.input_identity);
    if (facts.scale_eighths != picture::full_scale || facts.reduction > 1) {
        note(run, {.kind = FindingKind::picture_brought_within, .subject = path, .facts = facts});
    }
    if (facts.orientation != picture::upright) {
        note(run, {.kind = FindingKind::picture_turned, .subject = path, .count = facts.orientation});
    }
    warn_of_tall_window(run, path, facts);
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
    const platform::FileStatus status = platform::status_of(run.files, preview_path);
    if (is_fifo_or_device(status.kind)) {
        note(run, {.kind = FindingKind::preview_fifo_or_device, .subject = preview_path, .file_kind = status.kind});
        return;
    }
    if (loads) plan_preview(run, preview_path, status);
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
    const platform::FileKind kind = platform::status_of(run.files, path).kind;
    if (is_fifo_or_device(kind)) {
        note(run, {.kind = FindingKind::container_fifo_or_device, .subject = path, .file_kind = kind});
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

bool speed_in_range(std::int32_t speed) { return speed >= container::min_speed && speed <= container::max_speed; }

// Judged in the order the run judges them: the first is what it stops at.
ScriptResult judge_save_words(Run& run, const SaveWords& words) {
    ScriptResult first = script_ran;
    const auto keep_first = [&first](const ScriptResult& result) {
        if (first.status == ScriptStatus::ok) first = result;
    };
    if (!words.name_fits) {
        keep_first(refuse(run, failure(ScriptStatus::path_too_long),
                          {.kind = FindingKind::word_too_long, .subject = words.file_name}));
    }
    if (!speed_in_range(words.speed)) {
        keep_first(refuse_number(run, failure(ScriptStatus::speed_range), FindingKind::speed_range, words.speed_begin,
                                 words.speed_end));
    }
    container::ContainerFormat format = container::ContainerFormat::beta;
    if (!format_named(words.format_word, format)) {
        keep_first(refuse(run, failure(ScriptStatus::format_word),
                          {.kind = FindingKind::format_word, .subject = words.format_word}));
    }
    if (words.name_fits) keep_first(check_container(run, words.file_name));
    return first;
}

// Told as one mistake, and the words then judged as they were meant; the
// run reads them as written, and stops at the speed or the format.
ScriptResult check_reordered_save_line(Run& run, const SaveWords& as_read, const LineWord (&words)[save_word_count],
                                       const int (&in_order)[save_word_count], std::int32_t keyword_begin) {
    const LineWord& file = words[in_order[static_cast<int>(SaveRole::file)]];
    const LineWord& speed = words[in_order[static_cast<int>(SaveRole::speed)]];
    const LineWord& format = words[in_order[static_cast<int>(SaveRole::format)]];
    char written[line_capacity];
    copy_line_text(run.line, keyword_begin, words[save_word_count - 1].end, written);
    char meant[sizeof "#save" + save_word_count * word_capacity];
    std::snprintf(meant, sizeof meant, "#save %s %s %s", file.text, speed.text, format.text);
    note(run, {.kind = FindingKind::save_words_out_of_order, .subject = written, .detail = meant});
    SaveWords intended{};
    std::strcpy(intended.file_name, file.text);
    intended.name_fits = true;
    LineBuffer number = run.line;
    number.line_cursor = speed.begin;
    intended.speed = take_number(number);
    intended.speed_begin = speed.begin;
    intended.speed_end = speed.end;
    std::strcpy(intended.format_word, format.text);
    judge_save_words(run, intended);
    return failure(speed_in_range(as_read.speed) ? ScriptStatus::format_word : ScriptStatus::speed_range);
}

}  // namespace

void start_check(CheckState& check) {
    check.save_seen = false;
    check.frames_saved = 0;
    check.first_unsaved_line = 0;
    check.frame_limit_told = false;
    check.script_folder_told = false;
    check.tall_window_told = TallWindow{};
    check.planned_count = 0;
}

bool check_script_text(Run& run) {
    if (looks_like_utf16(run.text)) {
        tell(run, {.kind = FindingKind::script_utf16_unmarked}, 0);
        return false;
    }
    const std::int32_t lone_crs = lone_cr_count(run.text);
    if (lone_crs > 0) tell(run, {.kind = FindingKind::lone_cr_line_ends, .count = lone_crs}, 0);
    return true;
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
    LineWord line_words[save_word_count];
    int in_order[save_word_count];
    std::int32_t keyword_begin = 0;
    if (save_words_out_of_order(run.line, line_words, in_order, keyword_begin)) {
        return check_reordered_save_line(run, words, line_words, in_order, keyword_begin);
    }
    return judge_save_words(run, words);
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
