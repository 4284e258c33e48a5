#include "driver/program.hpp"

#include <charconv>
#include <cstring>
#include <memory>

#include "driver/make_script.hpp"
#include "driver/script_check.hpp"
#include "driver/tool_commands.hpp"
#include "driver/working_sets.hpp"
#include "platform/console.hpp"
#include "platform/cores.hpp"
#include "platform/pause.hpp"
#include "script/command_loop.hpp"

namespace cgreel::driver {
namespace {

using platform::Message;
using script::ScriptStatus;

constexpr const char* usage_text =
    "usage: cgreel [-j N] SCRIPT\r\n"
    "       cgreel --check SCRIPT\r\n"
    "       cgreel --info FILE\r\n"
    "       cgreel --unpack FILE DIR [--fps N]\r\n"
    "       cgreel --make-script DIR [NAME]\r\n"
    "Converts the BMP, PNG or JPEG pictures named in SCRIPT into 128 x 88 frames\r\n"
    "of 13 grey levels and writes them into BETA or PICS containers at its #save\r\n"
    "lines.\r\n"
    "  -j, --jobs N      convert up to N pictures at once, 1 to 64 (default: the\r\n"
    "                    cores this process may use, at most 8)\r\n"
    "  --check SCRIPT    read SCRIPT as a run would and list every problem in it\r\n"
    "                    as SCRIPT:LINE: error: or warning:, converting and\r\n"
    "                    writing nothing\r\n"
    "  --info FILE       check the container FILE and list its frames\r\n"
    "  --unpack FILE DIR write the frames of FILE into DIR as frame001.png ...,\r\n"
    "                    a contact sheet sheet.png and animation.gif, at N frames\r\n"
    "                    a second (--fps, 1 to 50, default the container's speed\r\n"
    "                    up to 50)\r\n"
    "  --make-script DIR print a script that converts every picture in DIR into\r\n"
    "                    NAME.pics (default: the last folder name in DIR)\r\n"
    "  -h, --help        show this text\r\n"
    "      --version     show the version\r\n"
    "A script has one command a line; words end at blanks:\r\n"
    "  PICTURE [PREVIEW]         a frame from PICTURE; PREVIEW, a BMP of its greys\r\n"
    "  #dir DIR                  DIR goes in front of the picture names after it\r\n"
    "  #area N                   a window N% as wide as the picture (1 to 100)\r\n"
    "  #save FILE SPEED FORMAT   write the frames so far into FILE (beta or pics)\r\n"
    "  ; // /*                   a line that begins with one of these is a comment\r\n"
    "See man cgreel for every command, its values and the container format.\r\n";

constexpr int min_jobs = 1;
constexpr int max_jobs_asked = script::max_jobs;
constexpr int max_default_jobs = 8;

// What the command line asks for a script run.
struct ScriptRequest {
    bool valid;
    int jobs;
    const char* path;
};

constexpr const char* short_jobs_option = "-j";
constexpr const char* long_jobs_option = "--jobs";
constexpr const char* long_jobs_joined = "--jobs=";

bool begins_with(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

// -j as people type it: the number in the option's own argument (-j4,
// --jobs=4) or in the one after it (-j 4, --jobs 4).
struct JobsOption {
    const char* value;  // null when the command line has no -j
    int arguments;      // how many arguments the option and its number take
};

JobsOption find_jobs_option(int argument_count, char** arguments) {
    if (argument_count < 2) return {nullptr, 0};
    const char* option = arguments[1];
    if (std::strcmp(option, short_jobs_option) == 0 || std::strcmp(option, long_jobs_option) == 0) {
        return {argument_count > 2 ? arguments[2] : "", 2};
    }
    if (begins_with(option, long_jobs_joined)) return {option + std::strlen(long_jobs_joined), 1};
    if (begins_with(option, short_jobs_option)) return {option + std::strlen(short_jobs_option), 1};
    return {nullptr, 0};
}

bool read_jobs(const char* value, int& jobs) {
    const char* end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, jobs);
    return error == std::errc{} && stop == end && *value != '\0' && jobs >= min_jobs && jobs <= max_jobs_asked;
}

ScriptRequest read_script_request(int argument_count, char** arguments) {
    const int cores = platform::usable_cores();
    ScriptRequest request{true, cores < max_default_jobs ? cores : max_default_jobs, ""};
    const JobsOption jobs = find_jobs_option(argument_count, arguments);
    if (jobs.value != nullptr) request.valid = read_jobs(jobs.value, request.jobs);
    const int next = 1 + jobs.arguments;
    if (argument_count > next && arguments[next] != nullptr) request.path = arguments[next];
    return request;
}

void refuse_jobs(platform::Console& console) {
    platform::write_text(console, "cgreel: -j and --jobs take a number of pictures from 1 to 64\r\n");
    platform::write_text(console, usage_text);
}

// The working sets of the pictures in flight beyond the run's own; without
// the memory for them the run converts one picture at a time.
std::unique_ptr<picture::PictureWork[]> make_picture_jobs(script::Run& run, int jobs) {
    std::unique_ptr<picture::PictureWork[]> extra;
    if (jobs > 1) extra = make_working_sets<picture::PictureWork>(jobs - 1);
    if (!extra) jobs = 1;
    script::set_picture_jobs(run.pipeline, run.picture, extra.get(), jobs);
    return extra;
}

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

// A script that is itself pausebat.bat would be replaced before it is read.
bool pause_file_is_script(platform::FileLayer& files, const char* path) {
    const platform::FileStatus pause = platform::status_of(files, platform::pause_file_name);
    const platform::FileStatus script = platform::status_of(files, path);
    return pause.kind != platform::FileKind::missing && script.kind != platform::FileKind::missing &&
           pause.identity == script.identity;
}

// Once written by this run the pause file is guarded like an input: an
// output over it would be run as a batch file after an error.
bool write_guarded_pause_file(script::Run& run, const char* script_path) {
    if (pause_file_is_script(run.files, script_path) || !platform::write_pause_file(run.files)) return false;
    const platform::FileStatus pause = platform::status_of(run.files, platform::pause_file_name);
    if (pause.kind != platform::FileKind::missing) platform::guard_file(run.inputs, pause.identity);
    return true;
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
    case ScriptStatus::container_replaces_other_file:
    case ScriptStatus::ok: break;
    }
    return Message::none;
}

void print_report(platform::Console& console, const script::ScriptResult& result) {
    platform::print_message(console, report_message(result.status));
    platform::print_format(console, " : line No.%d\r\n", result.line_number);
    platform::flush_console(console);
}

int run_script_request(script::Run& run, const ScriptRequest& request) {
    const char* path = request.path;
    const bool pause_written = write_guarded_pause_file(run, path);
    const script::ScriptResult result = run_named_script(run, path);
    platform::flush_console(run.console);
    if (result.status == ScriptStatus::ok) return exit_success;
    print_report(run.console, result);
    platform::run_pause_file(pause_written);
    return exit_failure;
}

// The run context of a script run or a check, on the console and the
// system's files; null without the memory for it.
std::unique_ptr<script::Run> make_run(platform::Console console) {
    std::unique_ptr<script::Run> run = make_working_set<script::Run>();
    if (!run) return run;
    run->console = console;
    run->files = platform::system_files();
    return run;
}

// Everything but the console's own failures.
int run_command_line(platform::Console console, int argument_count, char** arguments) {
    if (names_container_tool(argument_count, arguments)) {
        return run_container_tool(console, argument_count, arguments);
    }
    if (names_script_maker(argument_count, arguments)) {
        return run_script_maker(console, argument_count, arguments);
    }
    if (names_check(argument_count, arguments)) {
        const std::unique_ptr<script::Run> run = make_run(console);
        if (!run) return refuse_without_memory(console);
        return run_check(*run, argument_count, arguments);
    }
    if (answer_information_request(console, argument_count, arguments)) return exit_success;
    const ScriptRequest request = read_script_request(argument_count, arguments);
    if (!request.valid) {
        refuse_jobs(console);
        platform::flush_console(console);
        return exit_failure;
    }
    const std::unique_ptr<script::Run> run = make_run(console);
    if (!run) return refuse_without_memory(console);
    const std::unique_ptr<picture::PictureWork[]> extra_pictures = make_picture_jobs(*run, request.jobs);
    return run_script_request(*run, request);
}

}  // namespace

int run_program(int argument_count, char** arguments) {
    platform::Console console = platform::open_console();
    const int status = run_command_line(console, argument_count, arguments);
    // A text that did not reach standard output fails any run, even one
    // that did everything else it was asked.
    return platform::finish_console(console) ? status : exit_failure;
}

}  // namespace cgreel::driver
