#include "script/picture_lines.hpp"

#include <cstring>

#include "frames/frame_register.hpp"
#include "picture/pipeline.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

using platform::Message;

// Joins prefix and word into path; false when the result passes 99
// characters.
bool join_path(const char* prefix, const char* word, char (&path)[word_capacity]) {
    std::size_t prefix_length = std::strlen(prefix);
    std::size_t word_length = std::strlen(word);
    if (prefix_length + word_length > static_cast<std::size_t>(max_word_length)) return false;
    std::memcpy(path, prefix, prefix_length);
    std::memcpy(path + prefix_length, word, word_length + 1);
    return true;
}

Message refusal_message(picture::BmpRefusal refusal) {
    switch (refusal) {
    case picture::BmpRefusal::cannot_open:
    case picture::BmpRefusal::read_failed: return Message::path_open_error;
    case picture::BmpRefusal::too_large: return Message::picture_too_large;
    case picture::BmpRefusal::unsupported_depth: return Message::unsupported_depth;
    default: return Message::unsupported_bmp;
    }
}

void report_refusal(platform::Console& console, const char* path, picture::BmpRefusal refusal) {
    platform::print_line(console, path);
    platform::print_message(console, refusal_message(refusal));
}

// A preview that fails is only told: the frame itself is sound.
void report_preview_failure(platform::Console& console, const char* path, Message reason) {
    platform::print_line(console, "\r\n");
    platform::print_line(console, path);
    platform::print_message(console, reason);
    platform::print_line(console, "");
}

void write_preview(Run& run, const char* path) {
    if (platform::would_replace_input(run.files, run.inputs, path)) {
        report_preview_failure(run.console, path, Message::path_replaces_input);
        return;
    }
    switch (picture::write_preview_bmp(run.picture.preview, run.files, run.picture.planes, path)) {
    case platform::WriteResult::written: return;
    case platform::WriteResult::cannot_open: report_preview_failure(run.console, path, Message::path_open_error); return;
    case platform::WriteResult::write_failed: report_preview_failure(run.console, path, Message::path_write_error); return;
    }
}

// preview_path is null when no preview is wanted. False when the picture
// could not be loaded.
bool convert_new_picture(Run& run, const char* input_path, const char* preview_path, LevelFrame& frame) {
    const picture::BmpRefusal refusal =
        picture::convert_picture(run.picture, run.files, run.settings, input_path, frame);
    if (refusal != picture::BmpRefusal::none) {
        report_refusal(run.console, input_path, refusal);
        return false;
    }
    platform::remember_input(run.files, run.inputs, input_path);
    if (preview_path != nullptr) write_preview(run, preview_path);
    return true;
}

ScriptResult line_failure(const Run& run, ScriptStatus status) {
    return {status, current_line_number(run.text)};
}

}  // namespace

ScriptResult convert_image_line(Run& run) {
    if (frames::register_full(run.frames)) return failure(ScriptStatus::too_many_frames);
    char first_word[word_capacity];
    char second_word[word_capacity];
    bool words_fit = take_token(run.line, first_word);
    words_fit = take_token(run.line, second_word) && words_fit;
    char input_path[word_capacity];
    char preview_path[word_capacity];
    if (!words_fit || !join_path(run.settings.input_dir, first_word, input_path) ||
        !join_path(run.settings.output_dir, second_word, preview_path)) {
        return line_failure(run, ScriptStatus::path_too_long);
    }
    platform::print_format(run.console, "convert %s", input_path);
    const std::int32_t index = run.frames.frame_count;
    if (frames::register_image_path(run.frames, input_path) >= 0) {
        const bool has_preview = preview_path[0] != '\0';
        if (has_preview) platform::print_format(run.console, ": output %s", preview_path);
        if (!convert_new_picture(run, input_path, has_preview ? preview_path : nullptr, run.frames.frames[index])) {
            return line_failure(run, ScriptStatus::picture_unreadable);
        }
    }
    platform::write_text(run.console, ": ready\r\n");
    frames::count_frame(run.frames);
    return script_ran;
}

}  // namespace cgreel::script
