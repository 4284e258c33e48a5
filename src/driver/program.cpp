#include "driver/program.hpp"

#include <cstring>

#include "driver/error_state.hpp"
#include "driver/messages.hpp"
#include "platform/console.hpp"
#include "platform/pause.hpp"
#include "script/command_loop.hpp"

namespace cgreel::driver {

char argument_table[argument_slots][argument_slot_bytes];

namespace {

constexpr const char* usage_text =
    "usage: cgreel SCRIPT\r\n"
    "Converts the BMP pictures named in SCRIPT into 128 x 88 frames of 13 grey\r\n"
    "levels and writes them into BETA or PICS containers at its #save lines.\r\n"
    "  -h, --help     show this text\r\n"
    "      --version  show the version\r\n";

// Answers --help and --version; true when the run ends there.
bool answer_information_request(int argument_count, char** arguments) {
    if (argument_count < 2) return false;
    const char* first = arguments[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        platform::console_write(usage_text);
        return true;
    }
    if (std::strcmp(first, "--version") == 0) {
        platform::console_printf("cgreel %s\r\n", tool_version);
        return true;
    }
    return false;
}

// A slot holds 255 characters. A longer argument is never cut into another
// path: its slot is left empty and the whole argument is kept aside.
void fill_argument_table(int argument_count, char** arguments) {
    int held = argument_count < argument_slots ? argument_count : argument_slots;
    for (int i = 0; i < argument_slots; ++i) {
        argument_table[i][0] = '\0';
        if (i >= held || arguments[i] == nullptr) continue;
        if (std::strlen(arguments[i]) < argument_slot_bytes) {
            std::strcpy(argument_table[i], arguments[i]);
        }
    }
}

void print_report() {
    platform::console_printf("%s\r\n", error_state.message);
    platform::console_printf("%s : line No.%d\r\n", error_state.report_name,
                             error_state.line_number);
    platform::console_flush();
}

}  // namespace

int run_program(int argument_count, char** arguments) {
    if (answer_information_request(argument_count, arguments)) return exit_success;
    use_utf8_messages(platform::console_reads_utf8());
    clear_error_state();
    fill_argument_table(argument_count, arguments);
    bool pause_written = platform::write_pause_file();
    const char* script_path = argument_table[1];
    if (argument_count > 1 && arguments[1] != nullptr &&
        std::strlen(arguments[1]) >= argument_slot_bytes) {
        script::refuse_unopenable_script(arguments[1]);
    } else {
        script::run_script(script_path);
    }
    platform::console_flush();
    if (error_state.error_flag == 0) return exit_success;
    print_report();
    platform::run_pause_file(pause_written);
    return exit_failure;
}

}  // namespace cgreel::driver
