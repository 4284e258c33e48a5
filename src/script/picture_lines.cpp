#include "script/picture_lines.hpp"

#include <cstring>

#include "driver/error_state.hpp"
#include "driver/messages.hpp"
#include "picture/bmp_file.hpp"
#include "picture/quantizer.hpp"
#include "picture/resampler.hpp"
#include "platform/console.hpp"
#include "script/command_loop.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {

FrameRegister frame_register;

namespace {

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

void fail_line(driver::Message message) {
    driver::set_error(driver::message_text(message));
    driver::error_state.line_number = current_line_number();
}

}  // namespace

int register_image_path(const char* path) {
    const std::int32_t index = frame_register.frame_count;
    for (std::int32_t i = 0; i < index; ++i) {
        // A duplicate's slot holds no path; matching its empty text would
        // make a frame repeat a frame that has no data of its own.
        if (frame_register.is_new[i] == 1 && std::strcmp(path, frame_register.source_path[i]) == 0) {
            frame_register.reference_index[index] = i;
            frame_register.is_new[index] = 0;
            return -1;
        }
    }
    std::strcpy(frame_register.source_path[index], path);
    frame_register.reference_index[index] = index;
    frame_register.is_new[index] = 1;
    return index;
}

void convert_picture(const char* input_path, const char* preview_path, LevelFrame& frame) {
    if (picture::load_bmp(input_path) != 0) {
        fail_line(driver::Message::bmp_unreadable);
        return;
    }
    picture::resample_window(picture::color_planes, conversion_settings);
    picture::quantize_levels(picture::color_planes, conversion_settings, frame);
    if (preview_path != nullptr) {
        (void)picture::write_preview_bmp(picture::color_planes.width, picture::color_planes.height,
                                         preview_path);
    }
}

void convert_image_line() {
    if (frame_register.frame_count >= max_frames) {
        driver::set_error(driver::message_text(driver::Message::too_many_frames));
        return;
    }
    char first_word[word_capacity];
    char second_word[word_capacity];
    bool words_fit = take_token(first_word);
    words_fit = take_token(second_word) && words_fit;
    char input_path[word_capacity];
    char preview_path[word_capacity];
    if (!words_fit || !join_path(conversion_settings.input_dir, first_word, input_path) ||
        !join_path(conversion_settings.output_dir, second_word, preview_path)) {
        fail_line(driver::Message::path_too_long);
        return;
    }
    platform::console_printf("convert %s", input_path);
    const std::int32_t index = frame_register.frame_count;
    if (register_image_path(input_path) >= 0) {
        const bool has_preview = preview_path[0] != '\0';
        if (has_preview) platform::console_printf(": output %s", preview_path);
        convert_picture(input_path, has_preview ? preview_path : nullptr,
                        frame_register.frames[index]);
    }
    if (driver::error_state.error_flag != 0) return;
    platform::console_write(": ready\r\n");
    ++frame_register.frame_count;
}

}  // namespace cgreel::script
