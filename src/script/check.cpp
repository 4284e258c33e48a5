#include "script/check.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "container/container_layout.hpp"
#include "picture/exif_orientation.hpp"
#include "picture/resampler_window.hpp"
#include "frames/frame_register.hpp"
#include "script/command_loop.hpp"
#include "script/command_rules.hpp"
#include "script/output_rules.hpp"
#include "script/save_words.hpp"
#include "script/script_parser.hpp"

namespace cgreel::script {
namespace {

constexpr double whole_percent = 100.0;

void tell(Run& run, Finding finding, std::int32_t line) {
    finding.line = line;
    run.check.sink.take(run.check.sink.context, finding);
}

void note(Run& run, const Finding& finding) { tell(run, finding, current_line_number(run.text)); }

ScriptResult refuse(Run& run, const ScriptResult& result, const Finding& finding) {
    note(run, finding);
    return result;
}

ScriptResult picture_failure(const Run& run) {
    return {ScriptStatus::picture_unreadable, current_line_number(run.text)};
}

// The preview an earlier line puts at path, however path is spelt; null
// for none.
PlannedPreview* planned_preview_at(CheckState& check, const char* path, const platform::FileStatus& status) {
    for (std::int32_t i = 0; i < check.planned_count; ++i) {
        PlannedPreview& planned = check.planned[i];
        // The same spelling is enough by itself, and is the only match for a preview whose file
        // did not exist when it was planned, as there was no file to take an identity from.
        if (std::strcmp(planned.path, path) == 0) return &planned;
        // Two spellings of one file meet here: the planned path named an existing file, this path
        // names one too, and both have the same identity.
        if (planned.existed && status.kind != platform::FileKind::missing && planned.identity == status.identity) {
            return &planned;
        }
    }
    return nullptr;
}

// Looked up only when some preview is planned: most scripts plan none, and
// a look at a file costs about as much as the rest of a picture's check.
PlannedPreview* planned_preview_at(Run& run, const char* path, platform::FileStatus& status) {
    // Set before the early return, so that the caller gets a defined status even when no file was
    // looked at.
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

// What the words after the preview tell, as the parser found them.
void note_preview_words(Run& run, const Command& command) {
    switch (command.preview_note) {
    case PreviewNote::none: return;
    case PreviewNote::like_comment:
        note(run, {.kind = FindingKind::preview_like_comment, .subject = command.second.text});
        return;
    case PreviewNote::words_after:
        note(run, {.kind = FindingKind::words_after_preview, .subject = command.second.text,
                   .detail = command.words_after_preview});
        return;
    }
}

// A picture line past the last frame a script holds: told once.
void refuse_extra_frame(Run& run) {
    if (run.check.frame_limit_told) return;
    run.check.frame_limit_told = true;
    note(run, {.kind = FindingKind::too_many_frames, .count = max_frames + 1});
}

// A picture line in a check, its frame registered: the picture's headers
// read instead of converting it, and its preview judged instead of written.
// False when the line was refused before its words were read.
bool check_picture_command(Run& run, const Command& command) {
    if (command.unknown_keyword) {
        note(run, {.kind = FindingKind::unknown_keyword, .subject = command.keyword_word,
                   .detail = command.nearest_keyword});
    }
    if (frames::register_full(run.frames)) {
        refuse_extra_frame(run);
        return false;
    }
    PicturePaths paths;
    Finding refusal;
    if (!join_picture_paths(run.settings, command, paths, refusal)) {
        note(run, refusal);
        return true;
    }
    const bool is_new = frames::register_image_path(run.frames, paths.input) >= 0;
    frames::count_frame(run.frames);
    note_preview_words(run, command);
    const ScriptResult result = is_new ? check_picture(run, paths.input) : script_ran;
    check_preview(run, is_new, result.status == ScriptStatus::ok, paths.preview, command.second.text);
    if (run.check.first_unsaved_line == 0) run.check.first_unsaved_line = command.line;
    return true;
}

// The words of a #save line as they are judged.
struct SaveJudged {
    const char* file;
    bool file_fits;
    const CommandNumber& speed;
    const char* format;
};

// Judged in the order the run judges them.
void judge_save_words(Run& run, const SaveJudged& words) {
    if (!words.file_fits) note(run, {.kind = FindingKind::word_too_long, .subject = words.file});
    if (!speed_in_range(words.speed.value)) {
        note(run, {.kind = FindingKind::speed_range, .subject = words.speed.written});
    }
    container::ContainerFormat format = container::ContainerFormat::beta;
    if (!format_named(words.format, format)) note(run, {.kind = FindingKind::format_word, .subject = words.format});
    if (words.file_fits) check_container(run, words.file);
}

// Words in another order are told as one mistake, and then judged as they
// were meant.
void check_save_command(Run& run, const Command& command) {
    CheckState& check = run.check;
    check.save_seen = true;
    check.frames_saved = run.frames.frame_count;
    check.first_unsaved_line = 0;
    const SaveOrder& order = command.save_order;
    if (order.out_of_order) {
        note(run, {.kind = FindingKind::save_words_out_of_order, .subject = order.written, .detail = order.meant});
        judge_save_words(run, {order.file, true, order.speed, order.format});
        return;
    }
    judge_save_words(run, {command.first.text, command.first.fits, command.number, command.format});
}

void check_setting(Run& run, const Command& command) {
    const SettingRefusal refusal = apply_setting(run.settings, command);
    if (refusal.status != ScriptStatus::ok) {
        note(run, {.kind = refusal.kind, .subject = refused_setting_subject(command)});
    }
}

// The words the command read that bytes of 128 or more cut.
void note_cut_words(Run& run, const Command& command) {
    for (std::int32_t i = 0; i < command.cut_count; ++i) {
        note(run, {.kind = FindingKind::word_cut, .subject = command.cut[i].words, .detail = command.written});
    }
}

void check_command(Run& run, const Command& command) {
    bool words_read = true;
    switch (command.kind) {
    case CommandKind::picture: words_read = check_picture_command(run, command); break;
    case CommandKind::save: check_save_command(run, command); break;
    default: check_setting(run, command); break;
    }
    if (words_read) note_cut_words(run, command);
}

// In a check, before the first line: what the text as a whole shows. False
// when it is no text the lines of which are worth reading.
bool check_script_text(Run& run) {
    if (looks_like_utf16(run.text)) {
        tell(run, {.kind = FindingKind::script_utf16_unmarked}, 0);
        return false;
    }
    const std::int32_t lone_crs = lone_cr_count(run.text);
    if (lone_crs > 0) tell(run, {.kind = FindingKind::lone_cr_line_ends, .count = lone_crs}, 0);
    return true;
}

void start_check(CheckState& check) {
    check.save_seen = false;
    check.frames_saved = 0;
    check.first_unsaved_line = 0;
    check.frame_limit_told = false;
    check.script_folder_told = false;
    check.tall_window_told = TallWindow{};
    check.planned_count = 0;
}

void note_unloaded_script(Run& run, const char* path, LoadResult loaded) {
    const platform::FileStatus status = platform::status_of(run.files, path);
    switch (loaded) {
    case LoadResult::too_large:
        tell(run, {.kind = FindingKind::script_too_large, .count = static_cast<std::int64_t>(status.size)}, 0);
        return;
    case LoadResult::utf16: tell(run, {.kind = FindingKind::script_utf16}, 0); break;
    case LoadResult::cannot_open:
    case LoadResult::loaded:
        tell(run, {.kind = FindingKind::script_unopenable, .file_kind = status.kind}, 0);
        break;
    }
}

void finish_check(Run& run) {
    const CheckState& check = run.check;
    // Without a #save, frames_saved was never set, so all frames are told once here and the
    // difference below is not taken.
    if (!check.save_seen) {
        tell(run, {.kind = FindingKind::no_save, .count = run.frames.frame_count}, 0);
        return;
    }
    // With 15 frames at the last #save and 20 now, 5 are told, on the line of the first picture
    // after that #save.
    const std::int32_t unsaved = run.frames.frame_count - check.frames_saved;
    if (unsaved > 0) tell(run, {.kind = FindingKind::frames_unsaved, .count = unsaved}, check.first_unsaved_line);
}

// Every command judged in order, whatever the ones before it found.
void check_commands(Run& run) {
    for (;;) {
        if (!read_command(run.text, run.line, run.command)) return;
        check_command(run, run.command);
        if (!text_remaining(run.text)) return;
    }
}

}  // namespace

void check_text(Run& run) {
    start_check(run.check);
    if (!check_script_text(run)) return;
    check_commands(run);
    finish_check(run);
}

void check_script_file(Run& run, const char* path) {
    start_run(run);
    platform::FileIdentity script{};
    const LoadResult loaded = load_script(run.text, run.files, path, script);
    if (loaded != LoadResult::loaded) {
        start_check(run.check);
        note_unloaded_script(run, path, loaded);
        return;
    }
    platform::remember_input(run.inputs, script);
    check_text(run);
}


}  // namespace cgreel::script
