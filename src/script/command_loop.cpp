#include "script/command_loop.hpp"

#include <cstring>

#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"
#include "script/picture_lines.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

using platform::Message;

constexpr int min_area_percent = 1;
constexpr int max_area_percent = 100;
constexpr int max_offset_percent = 50;

constexpr ConversionSettings start_settings = {"", "", 1, 1, 0, 1.0F, 0.0F, 0.0F};

// A command's own keyword is read like any word and then not needed.
void skip_keyword_word(LineBuffer& line) {
    char keyword_word[word_capacity];
    skip_blanks(line);
    take_token(line, keyword_word);
}

// The setting keeps its value when the word does not fit with its separator.
ScriptResult set_directory_from_line(LineBuffer& line, char (&directory)[word_capacity]) {
    skip_keyword_word(line);
    skip_blanks(line);
    char word[word_capacity];
    if (!take_token(line, word) || !append_separator(word, sizeof word)) {
        return failure(ScriptStatus::path_too_long);
    }
    std::strcpy(directory, word);
    return script_ran;
}

// Reads the number after the keyword; false when it lies outside [low, high].
bool take_percentage(LineBuffer& line, int low, int high, float& value) {
    skip_keyword_word(line);
    skip_blanks(line);
    std::int32_t n = take_number(line);
    if (n < low || n > high) return false;
    value = static_cast<float>(static_cast<double>(n) / 100.0);
    return true;
}

ScriptResult set_area(Run& run) {
    if (!take_percentage(run.line, min_area_percent, max_area_percent, run.settings.area)) {
        return failure(ScriptStatus::area_range);
    }
    return script_ran;
}

ScriptResult set_offset(LineBuffer& line, float& offset) {
    if (!take_percentage(line, -max_offset_percent, max_offset_percent, offset)) {
        return failure(ScriptStatus::offset_range);
    }
    return script_ran;
}

ScriptResult set_output_dir(Run& run) { return set_directory_from_line(run.line, run.settings.output_dir); }
ScriptResult set_input_dir(Run& run) { return set_directory_from_line(run.line, run.settings.input_dir); }
ScriptResult set_ypos(Run& run) { return set_offset(run.line, run.settings.ypos); }
ScriptResult set_xpos(Run& run) { return set_offset(run.line, run.settings.xpos); }

ScriptResult set_flag(std::int32_t& flag, std::int32_t value) {
    flag = value;
    return script_ran;
}

ScriptResult mesh_on(Run& run) { return set_flag(run.settings.mesh, 1); }
ScriptResult mesh_off(Run& run) { return set_flag(run.settings.mesh, 0); }
ScriptResult adjust_on(Run& run) { return set_flag(run.settings.adjust, 1); }
ScriptResult adjust_off(Run& run) { return set_flag(run.settings.adjust, 0); }
ScriptResult area_loop_on(Run& run) { return set_flag(run.settings.area_loop, 1); }

void print_frame_sizes(Run& run) {
    for (std::int32_t k = 0; k < run.frames.frame_count; ++k) {
        if (!frames::frame_is_new(run.frames, k)) continue;
        platform::print_format(run.console, "No.%03d:press_size = %d\r\n", k + 1,
                               container::stored_frame_bytes(run.container, k));
    }
}

ScriptResult report_container_write(platform::Console& console, platform::WriteResult result) {
    switch (result) {
    case platform::WriteResult::written: return script_ran;
    case platform::WriteResult::cannot_open:
        platform::print_message(console, Message::file_open_error);
        return failure(ScriptStatus::container_unopenable);
    case platform::WriteResult::write_failed: break;
    }
    platform::print_message(console, Message::file_write_error);
    return failure(ScriptStatus::container_unwritable);
}

// #save FILE SPEED FORMAT: every word is read before any is judged, and
// every picture line before it has ended.
ScriptResult save_frames(Run& run) {
    const ScriptResult earlier = finish_pending_lines(run);
    if (earlier.status != ScriptStatus::ok) return earlier;
    LineBuffer& line = run.line;
    char file_name[word_capacity];
    char format_word[word_capacity];
    skip_keyword_word(line);
    skip_blanks(line);
    const bool name_fits = take_token(line, file_name);
    skip_blanks(line);
    const std::int32_t speed = take_number(line);
    skip_blanks(line);
    take_token(line, format_word);
    if (!name_fits) return failure(ScriptStatus::path_too_long);
    platform::print_format(run.console, "save file:%s\r\n", file_name);
    platform::print_format(run.console, "speed = %d\r\n", speed);
    platform::print_format(run.console, "format= %s\r\n", format_word);
    if (speed < container::min_speed || speed > container::max_speed) return failure(ScriptStatus::speed_range);
    container::ContainerFormat format = container::ContainerFormat::beta;
    if (!container::format_named(format_word, format)) return failure(ScriptStatus::format_word);
    const container::ContainerImage image = container::build_container(run.container, run.frames, format, speed);
    if (format == container::ContainerFormat::pics) print_frame_sizes(run);
    if (platform::would_replace_input(run.files, run.inputs, file_name)) {
        platform::print_message(run.console, Message::replaces_input);
        return failure(ScriptStatus::container_replaces_input);
    }
    if (!container::container_may_replace(run.files, file_name)) {
        platform::print_message(run.console, Message::replaces_non_container);
        return failure(ScriptStatus::container_replaces_other_file);
    }
    return report_container_write(run.console, container::write_container(run.files, image, file_name));
}

struct Keyword {
    const char* text;
    ScriptResult (*handler)(Run& run);
};

// Matched as prefixes in this order, so every keyword stands before the
// keywords that are its own prefixes.
constexpr Keyword keyword_table[] = {
    {"#dirout", set_output_dir},  {"#dir", set_input_dir},
    {"#mesh_on", mesh_on},        {"#mesh_off", mesh_off},
    {"#adjust_on", adjust_on},    {"#adjust_off", adjust_off},
    {"#area_loop", area_loop_on}, {"#area", set_area},
    {"#ypos", set_ypos},          {"#xpos", set_xpos},
    {"#save", save_frames},
};

ScriptResult run_line(Run& run) {
    for (const Keyword& keyword : keyword_table) {
        if (line_begins_with(run.line, keyword.text)) return keyword.handler(run);
    }
    return convert_image_line(run);
}

ScriptResult report_unreadable_script(platform::Console& console, const char* path) {
    // The argument may be of any length: written whole, never formatted.
    platform::write_text(console, "FILE NAME = ");
    platform::print_line(console, path);
    return failure(ScriptStatus::script_unreadable);
}

}  // namespace

void set_start_values(ConversionSettings& settings) { settings = start_settings; }

bool append_separator(char* text, std::size_t capacity) {
    std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] == path_separator) return true;
    if (length + 2 > capacity) return false;
    text[length] = path_separator;
    text[length + 1] = '\0';
    return true;
}

ScriptResult refuse_unopenable_script(platform::Console& console, const char* path) {
    platform::print_message(console, Message::file_open_error);
    return report_unreadable_script(console, path);
}

// A failing line shows only once the lines before it have ended, and one of
// those may fail first.
ScriptResult after_earlier_lines(Run& run, const ScriptResult& result) {
    const ScriptResult earlier = finish_pending_lines(run);
    return earlier.status != ScriptStatus::ok ? earlier : result;
}

void start_run(Run& run) {
    set_start_values(run.settings);
    platform::forget_inputs(run.inputs);
    frames::clear_register(run.frames);
    if (run.pipeline.jobs == 0) set_picture_jobs(run.pipeline, run.picture, nullptr, 1);
    run.pipeline.palette = picture::Palette{};
    run.pipeline.first_pending = 0;
    run.pipeline.pending_count = 0;
}

ScriptResult run_with_workers(Run& run) {
    start_workers(run.pipeline, run.files);
    const ScriptResult result = run_lines(run);
    stop_workers(run.pipeline);
    return result;
}

ScriptResult run_loaded_script(Run& run) {
    start_run(run);
    return run_with_workers(run);
}

ScriptResult run_lines(Run& run) {
    for (;;) {
        fetch_line(run.text, run.line);
        skip_empty_lines(run.text, run.line);
        while (is_comment_line(run.line)) {
            fetch_line(run.text, run.line);
            skip_empty_lines(run.text, run.line);
        }
        // A last line without a line end, or one right before an end
        // marker, is still a line the user wrote: run it.
        if (!text_remaining(run.text) && line_is_empty(run.line)) return finish_pending_lines(run);
        const ScriptResult result = run_line(run);
        if (result.status != ScriptStatus::ok) return after_earlier_lines(run, result);
        if (!text_remaining(run.text)) return finish_pending_lines(run);
    }
}

ScriptResult run_script(Run& run, const char* path) {
    start_run(run);
    if (path[0] == '\0') return failure(ScriptStatus::no_script);
    platform::FileIdentity script{};
    switch (load_script(run.text, run.files, path, script)) {
    case LoadResult::cannot_open: return refuse_unopenable_script(run.console, path);
    case LoadResult::too_large: return failure(ScriptStatus::script_too_large);
    case LoadResult::utf16:
        platform::print_message(run.console, Message::script_utf16);
        return report_unreadable_script(run.console, path);
    case LoadResult::loaded: break;
    }
    platform::remember_input(run.inputs, script);
    return run_with_workers(run);
}

}  // namespace cgreel::script
