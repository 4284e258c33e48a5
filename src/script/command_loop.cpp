#include "script/command_loop.hpp"

#include <cstring>

#include "container/container_writer.hpp"
#include "driver/error_state.hpp"
#include "driver/messages.hpp"
#include "platform/console.hpp"
#include "script/picture_lines.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {

ConversionSettings conversion_settings = {"", "", 1, 1, 0, 1.0F, 0.0F, 0.0F};

namespace {

constexpr int min_area_percent = 1;
constexpr int max_area_percent = 100;
constexpr int max_offset_percent = 50;

void skip_keyword_word(std::size_t capacity) {
    char keyword_word[word_capacity];
    skip_blanks();
    (void)take_token(keyword_word, capacity);
}

// The setting keeps its value when the word does not fit with its separator.
void set_directory_from_line(char (&directory)[word_capacity]) {
    skip_keyword_word(word_capacity);
    skip_blanks();
    char word[word_capacity];
    if (!take_token(word) || !append_separator(word, sizeof word)) {
        driver::set_error(driver::message_text(driver::Message::path_too_long));
        return;
    }
    std::strcpy(directory, word);
}

// Reads the number after the keyword; false when it lies outside [low, high].
bool take_percentage(int low, int high, float& value) {
    skip_keyword_word(short_word_capacity);
    skip_blanks();
    std::int32_t n = take_number();
    if (n < low || n > high) return false;
    value = static_cast<float>(static_cast<double>(n) / 100.0);
    return true;
}

void set_area() {
    if (!take_percentage(min_area_percent, max_area_percent, conversion_settings.area)) {
        driver::set_error(driver::message_text(driver::Message::area_range));
    }
}

void set_offset(float& offset) {
    if (!take_percentage(-max_offset_percent, max_offset_percent, offset)) {
        driver::set_error(driver::message_text(driver::Message::offset_range));
    }
}

void set_output_dir() { set_directory_from_line(conversion_settings.output_dir); }
void set_input_dir() { set_directory_from_line(conversion_settings.input_dir); }
void mesh_on() { conversion_settings.mesh = 1; }
void mesh_off() { conversion_settings.mesh = 0; }
void adjust_on() { conversion_settings.adjust = 1; }
void adjust_off() { conversion_settings.adjust = 0; }
void area_loop_on() { conversion_settings.area_loop = 1; }
void set_ypos() { set_offset(conversion_settings.ypos); }
void set_xpos() { set_offset(conversion_settings.xpos); }

struct Keyword {
    const char* text;
    void (*handler)();
};

// Matched as prefixes in this order, so every keyword stands before the
// keywords that are its own prefixes.
constexpr Keyword keyword_table[] = {
    {"#dirout", set_output_dir},  {"#dir", set_input_dir},
    {"#mesh_on", mesh_on},        {"#mesh_off", mesh_off},
    {"#adjust_on", adjust_on},    {"#adjust_off", adjust_off},
    {"#area_loop", area_loop_on}, {"#area", set_area},
    {"#ypos", set_ypos},          {"#xpos", set_xpos},
    {"#save", container::save_container},
};

void run_line() {
    for (const Keyword& keyword : keyword_table) {
        if (line_begins_with(keyword.text)) {
            keyword.handler();
            return;
        }
    }
    convert_image_line();
}

void set_start_values() {
    conversion_settings.input_dir[0] = '\0';
    conversion_settings.output_dir[0] = '\0';
    frame_register.frame_count = 0;
    conversion_settings.mesh = 1;
    conversion_settings.adjust = 1;
    conversion_settings.area_loop = 0;
    conversion_settings.area = 1.0F;
    conversion_settings.ypos = 0.0F;
}

void report_unreadable_script(const char* path) {
    platform::console_printf("FILE NAME = %s\r\n", path);
    driver::set_error(driver::message_text(driver::Message::script_unreadable));
}

}  // namespace

bool append_separator(char* text, std::size_t capacity) {
    std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] == path_separator) return true;
    if (length + 2 > capacity) return false;
    text[length] = path_separator;
    text[length + 1] = '\0';
    return true;
}

void refuse_unopenable_script(const char* path) {
    driver::print_message(driver::file_open_error);
    driver::set_file_failure();
    report_unreadable_script(path);
}

void run_loaded_script() {
    set_start_values();
    for (;;) {
        fetch_line();
        skip_empty_lines();
        while (is_comment_line()) {
            fetch_line();
            skip_empty_lines();
        }
        // A last line without a line end, or one right before an end
        // marker, is still a line the user wrote: run it.
        if (!text_remaining() && line_is_empty()) return;
        run_line();
        if (!text_remaining() || driver::error_state.error_flag != 0) return;
    }
}

void run_script(const char* path) {
    if (path[0] == '\0') {
        driver::set_error(driver::message_text(driver::Message::no_script));
        return;
    }
    std::int32_t byte_count = 0;
    switch (load_script(path, byte_count)) {
        case LoadResult::cannot_open:
            report_unreadable_script(path);
            return;
        case LoadResult::too_large:
            driver::set_error(driver::message_text(driver::Message::script_too_large));
            return;
        case LoadResult::loaded:
            break;
    }
    run_loaded_script();
}

}  // namespace cgreel::script
