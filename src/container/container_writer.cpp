// Container file, all integers little-endian:
//
//   offset  size          field
//   0       4             magic "BETA" or "PICS"
//   4       4             speed, 1 to 120
//   8       2             frame count, 0 to 500
//   10      6             zero
//   16      2 x count     one size entry per frame: the frame's data bytes, or
//                         0x8000 | index of the earlier frame it repeats
//   ...                   the data of every new frame, back to back
//
// A BETA frame is 5,632 bytes: each group of eight pixels p0..p7 becomes the
// bytes p0p4 p1p5 p2p6 p3p7 (high nibble first). A PICS frame is the stream
// of encode_pics_frame.
#include "container/container_writer.hpp"

#include <cstring>

#include "cgreel/little_endian.hpp"
#include "container/pics_codec.hpp"
#include "driver/error_state.hpp"
#include "driver/messages.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "script/picture_lines.hpp"
#include "script/script_text.hpp"

namespace cgreel::container {

std::uint8_t container_buffer[container_capacity];

namespace {

enum class ContainerFormat { beta, pics };

constexpr char beta_magic[4] = {'B', 'E', 'T', 'A'};
constexpr char pics_magic[4] = {'P', 'I', 'C', 'S'};
constexpr int pixels_per_group = 8;
constexpr int bytes_per_group = 4;

bool read_format(const char* word, ContainerFormat& format) {
    if (std::strcmp(word, "beta") == 0) {
        format = ContainerFormat::beta;
        return true;
    }
    if (std::strcmp(word, "pics") == 0) {
        format = ContainerFormat::pics;
        return true;
    }
    return false;
}

void write_container_header(ContainerFormat format, std::int32_t speed, std::int32_t frame_count) {
    std::memset(container_buffer, 0, container_header_bytes);
    std::memcpy(container_buffer, format == ContainerFormat::beta ? beta_magic : pics_magic, 4);
    put_u32(container_buffer + 4, static_cast<std::uint32_t>(speed));
    put_u16(container_buffer + 8, static_cast<std::uint32_t>(frame_count));
}

// Returns the bytes the frame adds to the data area at position.
std::int32_t store_frame(ContainerFormat format, std::int32_t k, std::int32_t position) {
    const LevelFrame& frame = script::frame_register.frames[k];
    if (format == ContainerFormat::beta) {
        pack_beta_frame(frame, container_buffer + position);
        return beta_frame_bytes;
    }
    std::int32_t size = encode_pics_frame(frame, container_buffer + position);
    platform::console_printf("No.%03d:press_size = %d\r\n", k + 1, size);
    return size;
}

// Builds the whole file image; returns its length.
std::int32_t build_container(ContainerFormat format, std::int32_t speed) {
    const std::int32_t frame_count = script::frame_register.frame_count;
    write_container_header(format, speed, frame_count);
    std::uint8_t* size_table = container_buffer + container_header_bytes;
    std::int32_t position = container_header_bytes + 2 * frame_count;
    for (std::int32_t k = 0; k < frame_count; ++k) {
        std::uint32_t entry = 0;
        if (script::frame_register.is_new[k] == 0) {
            entry = duplicate_frame_flag |
                    static_cast<std::uint32_t>(script::frame_register.reference_index[k]);
        } else {
            std::int32_t size = store_frame(format, k, position);
            position += size;
            entry = static_cast<std::uint32_t>(size);
        }
        put_u16(size_table + 2 * k, entry);
    }
    return position;
}

}  // namespace

void pack_beta_frame(const LevelFrame& frame, std::uint8_t* destination) {
    for (int group = 0; group < frame_pixels / pixels_per_group; ++group) {
        const std::uint8_t* pixels = frame.levels + group * pixels_per_group;
        std::uint8_t* bytes = destination + group * bytes_per_group;
        for (int k = 0; k < bytes_per_group; ++k) {
            bytes[k] = static_cast<std::uint8_t>(pixels[k] << 4 | pixels[k + bytes_per_group]);
        }
    }
}

int write_file_block(const char* path, const std::uint8_t* data, std::int32_t length) {
    std::FILE* file = platform::open_for_writing(path);
    if (file == nullptr) {
        driver::print_message(driver::file_open_error);
        driver::set_file_failure();
        return -1;
    }
    if (!platform::write_and_close(file, data, static_cast<std::size_t>(length))) {
        driver::print_message(driver::file_write_error);
        driver::set_file_failure();
        return -1;
    }
    return 0;
}

void save_container() {
    char keyword_word[word_capacity];
    char file_name[word_capacity];
    char format_word[word_capacity];
    script::skip_blanks();
    (void)script::take_token(keyword_word);
    script::skip_blanks();
    const bool name_fits = script::take_token(file_name);
    script::skip_blanks();
    const std::int32_t speed = script::take_number();
    script::skip_blanks();
    (void)script::take_token(format_word);
    if (!name_fits) {
        driver::set_error(driver::message_text(driver::Message::path_too_long));
        return;
    }
    platform::console_printf("save file:%s\r\n", file_name);
    platform::console_printf("speed = %d\r\n", speed);
    platform::console_printf("format= %s\r\n", format_word);
    if (speed < min_speed || speed > max_speed) {
        driver::set_error(driver::message_text(driver::Message::speed_range));
        return;
    }
    ContainerFormat format = ContainerFormat::beta;
    if (!read_format(format_word, format)) {
        driver::set_error(driver::message_text(driver::Message::format_word));
        return;
    }
    const std::int32_t length = build_container(format, speed);
    (void)write_file_block(file_name, container_buffer, length);
}

}  // namespace cgreel::container
