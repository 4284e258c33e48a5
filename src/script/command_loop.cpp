#include "script/command_loop.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"
#include "script/check.hpp"
#include "script/output_rules.hpp"
#include "script/picture_lines.hpp"
#include "script/save_words.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

using platform::Message;

constexpr int max_offset_percent = 50;

constexpr picture::ConversionSettings start_settings = {"", "", 1, 1, 0, 1.0F, 0.0F, 0.0F};

// A command's own keyword is read like any word and then not needed.
void skip_keyword_word(LineBuffer& line) {
    char keyword_word[word_capacity];
    skip_blanks(line);
    take_token(line, keyword_word);
}

// The setting keeps its value when the word does not fit with its separator.
ScriptResult set_directory_from_line(Run& run, char (&directory)[word_capacity]) {
    LineBuffer& line = run.line;
    skip_keyword_word(line);
    skip_blanks(line);
    char word[word_capacity];
    if (!take_token(line, word)) {
        return refuse(run, failure(ScriptStatus::path_too_long), {.kind = FindingKind::word_too_long, .subject = word});
    }
    if (!append_separator(word, sizeof word)) {
        return refuse(run, failure(ScriptStatus::path_too_long),
                      {.kind = FindingKind::folder_too_long, .subject = word});
    }
    std::strcpy(directory, word);
    return script_ran;
}

// Reads the number after the keyword into value as a fraction, unless it
// lies outside [low, high]; the setting then keeps its value.
ScriptResult set_percentage(Run& run, int low, int high, float& value, ScriptStatus refused, FindingKind kind) {
    LineBuffer& line = run.line;
    skip_keyword_word(line);
    skip_blanks(line);
    const std::int32_t begin = line.line_cursor;
    std::int32_t n = take_number(line);
    if (n < low || n > high) return refuse_number(run, failure(refused), kind, begin, line.line_cursor);
    value = fraction_of_percent(n);
    return script_ran;
}

ScriptResult set_area(Run& run) {
    return set_percentage(run, min_area_percent, max_area_percent, run.settings.area, ScriptStatus::area_range,
                          FindingKind::area_range);
}

ScriptResult set_ypos(Run& run) {
    return set_percentage(run, -max_offset_percent, max_offset_percent, run.settings.ypos, ScriptStatus::offset_range,
                          FindingKind::ypos_range);
}

ScriptResult set_xpos(Run& run) {
    return set_percentage(run, -max_offset_percent, max_offset_percent, run.settings.xpos, ScriptStatus::offset_range,
                          FindingKind::xpos_range);
}

ScriptResult set_output_dir(Run& run) { return set_directory_from_line(run, run.settings.output_dir); }
ScriptResult set_input_dir(Run& run) { return set_directory_from_line(run, run.settings.input_dir); }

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

void read_save_words(LineBuffer& line, SaveWords& words) {
    skip_keyword_word(line);
    skip_blanks(line);
    words.name_fits = take_token(line, words.file_name);
    skip_blanks(line);
    words.speed_begin = line.line_cursor;
    words.speed = take_number(line);
    words.speed_end = line.line_cursor;
    skip_blanks(line);
    take_token(line, words.format_word);
}

// #save FILE SPEED FORMAT: every word is read before any is judged, and
// every picture line before it has ended.
ScriptResult save_frames(Run& run) {
    const ScriptResult earlier = finish_pending_lines(run);
    if (earlier.status != ScriptStatus::ok) return earlier;
    SaveWords words;
    read_save_words(run.line, words);
    if (checking(run)) return check_save_line(run, words);
    if (!words.name_fits) return failure(ScriptStatus::path_too_long);
    const char* file_name = words.file_name;
    platform::print_format(run.console, "save file:%s\r\n", file_name);
    platform::print_format(run.console, "speed = %d\r\n", words.speed);
    platform::print_format(run.console, "format= %s\r\n", words.format_word);
    if (words.speed < container::min_speed || words.speed > container::max_speed) {
        return failure(ScriptStatus::speed_range);
    }
    container::ContainerFormat format = container::ContainerFormat::beta;
    if (!format_named(words.format_word, format)) return failure(ScriptStatus::format_word);
    if (format == container::ContainerFormat::pics) container::code_pics_left_out(run.container, run.frames);
    const container::ContainerImage image = container::build_container(run.container, run.frames, format, words.speed);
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

constexpr auto keyword_name_table = [] {
    std::array<const char*, std::size(keyword_table)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = keyword_table[i].text;
    return names;
}();

// The command the line begins with; null for a picture line.
const Keyword* keyword_of(const LineBuffer& line) {
    for (const Keyword& keyword : keyword_table) {
        if (line_begins_with(line, keyword.text)) return &keyword;
    }
    return nullptr;
}

ScriptResult run_command_or_picture_line(Run& run) {
    if (const Keyword* keyword = keyword_of(run.line)) return keyword->handler(run);
    note_unknown_keyword(run);
    return convert_image_line(run);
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

// Whether a #save line of the script names the PICS format: only then is
// each frame coded as PICS as it is made. The script is read as the run
// reads it, from the start, and left at its start again.
bool saves_pics(ScriptText& text) {
    const std::int32_t cursor = text.text_cursor;
    const std::int32_t counter = text.line_counter;
    LineBuffer line;
    bool pics = false;
    while (!pics && fetch_command_line(text, line)) {
        if (keyword_of(line) != nullptr && keyword_of(line)->handler == save_frames) {
            SaveWords words;
            read_save_words(line, words);
            container::ContainerFormat format = container::ContainerFormat::beta;
            pics = format_named(words.format_word, format) && format == container::ContainerFormat::pics;
        }
        if (!text_remaining(text)) break;
    }
    text.text_cursor = cursor;
    text.line_counter = counter;
    return pics;
}

ScriptResult run_line(Run& run) {
    const ScriptResult result = run_command_or_picture_line(run);
    note_cut_words(run);
    return result;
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

ScriptResult report_unreadable_script(platform::Console& console, const char* path) {
    // The argument may be of any length: written whole, never formatted.
    platform::write_text(console, "FILE NAME = ");
    platform::print_line(console, path);
    return failure(ScriptStatus::script_unreadable);
}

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

}  // namespace

void set_start_values(picture::ConversionSettings& settings) { settings = start_settings; }

float fraction_of_percent(std::int32_t percent) { return static_cast<float>(static_cast<double>(percent) / 100.0); }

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
    start_check(run.check);
    if (run.pipeline.jobs == 0) set_picture_jobs(run.pipeline, run.picture, nullptr, 1);
    run.pipeline.palette = picture::Palette{};
    run.pipeline.first_pending = 0;
    run.pipeline.pending_count = 0;
    run.undecoded_path[0] = '\0';
}

ScriptResult run_with_workers(Run& run) {
    if (checking(run) && !check_script_text(run)) return failure(ScriptStatus::script_unreadable);
    run.pipeline.codes_pics = saves_pics(run.text);
    start_workers(run.pipeline, run.files);
    ScriptResult result = run_lines(run);
    if (result.status != ScriptStatus::ok) {
        result.stopped_line = result.line_number != 0 ? result.line_number : current_line_number(run.text);
    }
    stop_workers(run.pipeline);
    if (checking(run)) finish_check(run);
    return result;
}

ScriptResult run_loaded_script(Run& run) {
    start_run(run);
    return run_with_workers(run);
}

ScriptResult run_lines(Run& run) {
    for (;;) {
        if (!fetch_command_line(run.text, run.line)) return finish_pending_lines(run);
        const ScriptResult result = run_line(run);
        if (result.status != ScriptStatus::ok && !checking(run)) return after_earlier_lines(run, result);
        if (!text_remaining(run.text)) return finish_pending_lines(run);
    }
}

ScriptResult run_script(Run& run, const char* path) {
    start_run(run);
    if (path[0] == '\0') return failure(ScriptStatus::no_script);
    platform::FileIdentity script{};
    const LoadResult loaded = load_script(run.text, run.files, path, script);
    if (loaded != LoadResult::loaded) {
        if (checking(run)) return note_unloaded_script(run, path, loaded);
        return report_unloaded_script(run.console, path, loaded);
    }
    platform::remember_input(run.inputs, script);
    return run_with_workers(run);
}

}  // namespace cgreel::script
