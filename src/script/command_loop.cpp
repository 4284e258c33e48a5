#include "script/command_loop.hpp"

#include <cstring>

#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"
#include "script/command_rules.hpp"
#include "script/output_rules.hpp"
#include "script/picture_lines.hpp"
#include "script/save_words.hpp"
#include "script/script_parser.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

using platform::Message;

void print_frame_sizes(Run& run) {
    for (std::int32_t k = 0; k < run.frames.frame_count; ++k) {
        // Repeats are left out but keep their numbers: if the second of three frames is a repeat,
        // the list shows No.001 and No.003.
        if (!frames::frame_is_new(run.frames, k)) continue;
        platform::print_format(run.console, "No.%03d:press_size = %d\r\n", k + 1,
                               container::stored_frame_bytes(run.container, k));
    }
}

// Each failure prints its message before its status is returned. A failed write leaves the switch
// for the common ending, so every path returns a result.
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

// #save FILE SPEED FORMAT: every word is judged once every picture line
// before it has ended.
ScriptResult save_frames(Run& run, const Command& command) {
    const ScriptResult earlier = finish_pending_lines(run);
    if (earlier.status != ScriptStatus::ok) return earlier;
    if (!command.first.fits) return failure(ScriptStatus::path_too_long);
    const char* file_name = command.first.text;
    platform::print_format(run.console, "save file:%s\r\n", file_name);
    platform::print_format(run.console, "speed = %d\r\n", command.number.value);
    platform::print_format(run.console, "format= %s\r\n", command.format);
    if (!speed_in_range(command.number.value)) return failure(ScriptStatus::speed_range);
    container::ContainerFormat format = container::ContainerFormat::beta;
    if (!format_named(command.format, format)) return failure(ScriptStatus::format_word);
    if (format == container::ContainerFormat::pics) container::code_pics_left_out(run.container, run.frames);
    const container::ContainerImage image =
        container::build_container(run.container, run.frames, format, command.number.value);
    if (format == container::ContainerFormat::pics) print_frame_sizes(run);
    switch (container_refusal(run.files, run.inputs, file_name)) {
    case OutputRefusal::replaces_input:
        platform::print_message(run.console, Message::replaces_input);
        return failure(ScriptStatus::container_replaces_input);
    case OutputRefusal::replaces_other_kind:
        platform::print_message(run.console, Message::replaces_non_container);
        return failure(ScriptStatus::container_replaces_other_file);
    case OutputRefusal::none: break;
    }
    return report_container_write(run.console, container::write_container(run.files, image, file_name));
}

ScriptResult run_command(Run& run, const Command& command) {
    switch (command.kind) {
    case CommandKind::picture: return convert_image_line(run, command);
    case CommandKind::save: return save_frames(run, command);
    default: break;
    }
    return failure(apply_setting(run.settings, command).status);
}

// Whether a #save line of the script names the PICS format: only then is
// each frame coded as PICS as it is made. The script is read as the run
// reads it, from the start, and left at its start again.
bool saves_pics(Run& run) {
    ScriptText& text = run.text;
    const std::int32_t cursor = text.text_cursor;
    const std::int32_t counter = text.line_counter;
    bool pics = false;
    while (!pics && read_command(text, run.line, run.command)) {
        container::ContainerFormat format = container::ContainerFormat::beta;
        pics = run.command.kind == CommandKind::save && format_named(run.command.format, format) &&
               format == container::ContainerFormat::pics;
        if (!text_remaining(text)) break;
    }
    text.text_cursor = cursor;
    text.line_counter = counter;
    return pics;
}

ScriptResult report_unreadable_script(platform::Console& console, const char* path) {
    // The argument may be of any length: written whole, never formatted.
    platform::write_text(console, "FILE NAME = ");
    platform::print_line(console, path);
    return failure(ScriptStatus::script_unreadable);
}

// A script that is too large prints nothing here and has its own status; the others print a
// message and the file name, and end as script_unreadable.
ScriptResult report_unloaded_script(platform::Console& console, const char* path, LoadResult loaded) {
    switch (loaded) {
    case LoadResult::too_large: return failure(ScriptStatus::script_too_large);
    case LoadResult::utf16:
        platform::print_message(console, Message::script_utf16);
        return report_unreadable_script(console, path);
    case LoadResult::cannot_open:
    case LoadResult::loaded: break;
    }
    return refuse_unopenable_script(console, path);
}

// A failing line shows only once the lines before it have ended, and one of
// those may fail first.
ScriptResult after_earlier_lines(Run& run, const ScriptResult& result) {
    const ScriptResult earlier = finish_pending_lines(run);
    // The earlier failure wins, as it is the one a run without pending lines would have stopped
    // at.
    return earlier.status != ScriptStatus::ok ? earlier : result;
}

ScriptResult run_commands(Run& run) {
    for (;;) {
        if (!read_command(run.text, run.line, run.command)) return finish_pending_lines(run);
        const ScriptResult result = run_command(run, run.command);
        if (result.status != ScriptStatus::ok) return after_earlier_lines(run, result);
        if (!text_remaining(run.text)) return finish_pending_lines(run);
    }
}

}  // namespace

ScriptResult refuse_unopenable_script(platform::Console& console, const char* path) {
    platform::print_message(console, Message::file_open_error);
    return report_unreadable_script(console, path);
}

void start_run(Run& run) {
    set_start_values(run.settings);
    platform::forget_inputs(run.inputs);
    frames::clear_register(run.frames);
    if (run.pipeline.jobs == 0) set_picture_jobs(run.pipeline, run.picture, nullptr, 1);
    run.pipeline.palette = picture::Palette{};
    run.pipeline.first_pending = 0;
    run.pipeline.pending_count = 0;
    run.undecoded_path[0] = '\0';
}

ScriptResult run_text(Run& run) {
    run.pipeline.codes_pics = saves_pics(run);
    start_workers(run.pipeline, run.files);
    ScriptResult result = run_commands(run);
    if (result.status != ScriptStatus::ok) {
        result.stopped_line = result.line_number != 0 ? result.line_number : current_line_number(run.text);
    }
    stop_workers(run.pipeline);
    return result;
}

ScriptResult run_script(Run& run, const char* path) {
    start_run(run);
    if (path[0] == '\0') return failure(ScriptStatus::no_script);
    platform::FileIdentity script{};
    const LoadResult loaded = load_script(run.text, run.files, path, script);
    if (loaded != LoadResult::loaded) return report_unloaded_script(run.console, path, loaded);
    platform::remember_input(run.inputs, script);
    return run_text(run);
}

}  // namespace cgreel::script
