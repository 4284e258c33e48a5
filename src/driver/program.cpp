#include "driver/program.hpp"

#include <cstring>

#include "driver/container_tools.hpp"
#include "platform/console.hpp"
#include "platform/pause.hpp"
#include "script/command_loop.hpp"

namespace cgreel::driver {
namespace {

using platform::Message;
using script::ScriptStatus;

constexpr const char* usage_text =
    "usage: cgreel SCRIPT\r\n"
    "Converts the BMP pictures named in SCRIPT into 128 x 88 frames of 13 grey\r\n"
    "levels and writes them into BETA or PICS containers at its #save lines.\r\n"
    "       cgreel --info FILE\r\n"
    "       cgreel --unpack FILE DIR [--fps N]\r\n"
    "  --info FILE     checks the container FILE and lists its frames\r\n"
    "  --unpack FILE DIR\r\n"
    "                  writes the frames of FILE into DIR as frame001.png ...,\r\n"
    "                  a contact sheet sheet.png and animation.gif, at N frames\r\n"
    "                  a second (1 to 50, default 10)\r\n"
    "  -h, --help      show this text\r\n"
    "      --version   show the version\r\n";

// Answers --help and --version; true when the run ends there.
bool answer_information_request(platform::Console& console, int argument_count, char** arguments) {
    if (argument_count < 2) return false;
    const char* first = arguments[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        platform::write_text(console, usage_text);
        return true;
    }
    if (std::strcmp(first, "--version") == 0) {
        platform::print_format(console, "cgreel %s\r\n", CGREEL_VERSION);
        return true;
    }
    return false;
}

const char* script_path(int argument_count, char** arguments) {
    return argument_count > 1 && arguments[1] != nullptr ? arguments[1] : "";
}

// A script that is itself pausebat.bat would be replaced before it is read.
bool pause_file_is_script(platform::FileLayer& files, const char* path) {
    const platform::FileStatus pause = platform::status_of(files, platform::pause_file_name);
    const platform::FileStatus script = platform::status_of(files, path);
    return pause.kind != platform::FileKind::missing && script.kind != platform::FileKind::missing &&
           pause.identity == script.identity;
}

// A path this long is never cut into another path: the whole argument is
// reported as a script that cannot be opened.
script::ScriptResult run_named_script(script::Run& run, const char* path) {
    if (std::strlen(path) >= static_cast<std::size_t>(script_argument_bytes)) {
        return script::refuse_unopenable_script(run.console, path);
    }
    return script::run_script(run, path);
}

// The first line of the report.
Message report_message(ScriptStatus status) {
    switch (status) {
    case ScriptStatus::no_script: return Message::no_script;
    case ScriptStatus::script_unreadable: return Message::script_unreadable;
    case ScriptStatus::script_too_large: return Message::script_too_large;
    case ScriptStatus::area_range: return Message::area_range;
    case ScriptStatus::offset_range: return Message::offset_range;
    case ScriptStatus::path_too_long: return Message::path_too_long;
    case ScriptStatus::too_many_frames: return Message::too_many_frames;
    case ScriptStatus::picture_unreadable: return Message::bmp_unreadable;
    case ScriptStatus::speed_range: return Message::speed_range;
    case ScriptStatus::format_word: return Message::format_word;
    // The line before has said what went wrong with the file.
    case ScriptStatus::container_unopenable:
    case ScriptStatus::container_unwritable:
    case ScriptStatus::container_replaces_input:
    case ScriptStatus::ok: break;
    }
    return Message::none;
}

void print_report(platform::Console& console, const script::ScriptResult& result) {
    platform::print_message(console, report_message(result.status));
    platform::print_format(console, " : line No.%d\r\n", result.line_number);
    platform::flush_console(console);
}

}  // namespace

int run_program(int argument_count, char** arguments) {
    if (names_container_tool(argument_count, arguments)) {
        return run_container_tool(platform::open_console(), argument_count, arguments);
    }
    // Made once: the working sets of a run are far too large for the stack.
    static script::Run run;
    run.console = platform::open_console();
    run.files = platform::system_files();
    if (answer_information_request(run.console, argument_count, arguments)) return exit_success;
    const char* path = script_path(argument_count, arguments);
    const bool pause_written = !pause_file_is_script(run.files, path) && platform::write_pause_file(run.files);
    const script::ScriptResult result = run_named_script(run, path);
    platform::flush_console(run.console);
    if (result.status == ScriptStatus::ok) return exit_success;
    print_report(run.console, result);
    platform::run_pause_file(pause_written);
    return exit_failure;
}

}  // namespace cgreel::driver
