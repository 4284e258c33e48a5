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

constexpr const char* usage_lines =
    "usage: cgreel [-j N] SCRIPT\r\n"
    "       cgreel --check SCRIPT\r\n"
    "       cgreel --info FILE\r\n"
    "       cgreel --unpack FILE DIR [--fps N] [--scale N]\r\n"
    "       cgreel --make-script DIR [NAME] [--fps N]\r\n";

constexpr const char* help_pointer = "cgreel --help lists every option and script command.\r\n";

constexpr const char* help_text =
    "Converts the BMP, PNG or JPEG pictures named in SCRIPT into 128 x 88 frames\r\n"
    "of 13 grey levels and writes them into BETA or PICS containers at its #save\r\n"
    "lines.\r\n"
    "  -j, --jobs N      convert up to N pictures at once, 1 to 64 (default: the\r\n"
    "                    cores this process may use, at most 8)\r\n"
    "  --check SCRIPT    read SCRIPT as a run would and list every problem in it\r\n"
    "                    as SCRIPT:LINE: error:, warning: or note:, converting and\r\n"
    "                    writing nothing\r\n"
    "  --info FILE       check the container FILE and list its frames\r\n"
    "  --unpack FILE DIR write the frames of FILE into DIR as frame001.png ...,\r\n"
    "                    a contact sheet sheet.png and animation.gif, at N frames\r\n"
    "                    a second (--fps, 1 to 50, default the container's speed\r\n"
    "                    up to 50), the sheet and the GIF N times as large\r\n"
    "                    (--scale, 1 to 8, default 1)\r\n"
    "  --make-script DIR print a script that converts every picture in DIR into\r\n"
    "                    NAME.pics (default: the last folder name in DIR), played\r\n"
    "                    at N frames a second (--fps, 1 to 120, default 30)\r\n"
    "  -h, --help        show this text\r\n"
    "      --version     show the version\r\n"
    "A script has one command a line; words end at blanks. A setting holds for\r\n"
    "the picture lines after it; the value in brackets is the one a run starts\r\n"
    "with.\r\n"
    "  PICTURE [PREVIEW]  a frame from PICTURE, a BMP, PNG or JPEG file; PREVIEW,\r\n"
    "                     a BMP of its greys\r\n"
    "  #dir DIR           DIR goes in front of the picture names after it\r\n"
    "  #dirout DIR        DIR goes in front of the preview names after it\r\n"
    "  #area N            a window N% as wide as the picture, 1 to 100 (100),\r\n"
    "                     of the frame's proportions 128 : 88\r\n"
    "  #xpos N            the window's centre moved by N% of half the picture's\r\n"
    "                     width, -50 to 50, to the right when positive (0)\r\n"
    "  #ypos N            the same by N% of half its height, down when positive\r\n"
    "  #area_loop         the window is no longer kept inside the picture: past\r\n"
    "                     an edge its samples run on into the next row; for the\r\n"
    "                     rest of the script\r\n"
    "  #mesh_on           a checkerboard dither between grey levels (on)\r\n"
    "  #mesh_off          no dither\r\n"
    "  #adjust_on         the greys spread from the picture's darkest to its\r\n"
    "                     brightest pixel (on)\r\n"
    "  #adjust_off        the greys spread over at least 16 to 240\r\n"
    "  #save FILE SPEED FORMAT\r\n"
    "                     write every frame so far into FILE, to be played at\r\n"
    "                     SPEED frames a second, 1 to 120; FORMAT beta (raw) or\r\n"
    "                     pics (compressed)\r\n"
    "  ; // /*            a line that begins with one of these is a comment\r\n"
    "The whole manual: man cgreel, or before installing, in the source tree:\r\n"
    "man -l docs/cgreel.1.in\r\n";

constexpr int min_jobs = 1;
constexpr int max_jobs_asked = script::max_jobs;
constexpr int max_default_jobs = 8;

// What the command line asks for a script run.
struct ScriptRequest {
    bool valid;
    int jobs;
    const char* path;
    int path_argument;  // where the script stands among the arguments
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
    const JobsOption jobs = find_jobs_option(argument_count, arguments);
    ScriptRequest request{true, cores < max_default_jobs ? cores : max_default_jobs, "", 1 + jobs.arguments};
    if (jobs.value != nullptr) request.valid = read_jobs(jobs.value, request.jobs);
    const int next = request.path_argument;
    if (argument_count > next && arguments[next] != nullptr) request.path = arguments[next];
    return request;
}

// The first argument is the script, whatever it looks like; a second one
// would be a second script, and a run reads one.
void warn_of_extra_arguments(platform::Console& errors, int argument_count, char** arguments,
                             const ScriptRequest& request) {
    const int first_extra = request.path_argument + 1;
    if (argument_count <= first_extra) return;
    platform::write_text(errors, "cgreel: warning: a run reads one script, ");
    platform::write_text(errors, request.path);
    platform::write_text(errors, "; not read:");
    for (int i = first_extra; i < argument_count; ++i) {
        platform::write_text(errors, " ");
        platform::write_text(errors, arguments[i]);
    }
    platform::write_text(errors, "\r\n");
    platform::flush_console(errors);
}

void write_help(platform::Console& console) {
    platform::write_text(console, usage_lines);
    platform::write_text(console, help_text);
}

void refuse_jobs(platform::Console& console) {
    platform::write_text(console, "cgreel: -j and --jobs take a number of pictures from 1 to 64\r\n");
    write_help(console);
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
        write_help(console);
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
    case ScriptStatus::picture_unreadable: return Message::picture_unreadable;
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

const char* kind_name(picture::PictureKind kind) { return kind == picture::PictureKind::png ? "PNG" : "JPEG"; }

// The console's report stays as it has always been; this line, in English on
// standard error, says where the run stopped and where to learn more, and
// names a PNG or JPEG that the report calls a BMP.
void tell_where_run_stopped(platform::Console& errors, const script::Run& run, const char* path,
                            const script::ScriptResult& result) {
    if (result.status == ScriptStatus::no_script) {
        platform::write_text(errors, usage_lines);
        platform::write_text(errors, help_pointer);
        return;
    }
    platform::write_text(errors, "cgreel: ");
    platform::write_text(errors, path);
    if (result.stopped_line == 0) {
        platform::write_text(errors, ": the run stopped before its first line");
    } else {
        platform::print_format(errors, ":%d: the run stopped here", result.stopped_line);
    }
    if (run.undecoded_path[0] != '\0') {
        platform::print_format(errors, " (%s is a %s that does not decode)", run.undecoded_path,
                               kind_name(run.undecoded_kind));
    }
    platform::write_text(errors, "; cgreel --check ");
    platform::write_text(errors, path);
    platform::write_text(errors, " lists every problem\r\n");
}

int run_script_request(script::Run& run, platform::Console& errors, const ScriptRequest& request) {
    const char* path = request.path;
    const bool pause_written = write_guarded_pause_file(run, path);
    const script::ScriptResult result = run_named_script(run, path);
    platform::flush_console(run.console);
    if (result.status == ScriptStatus::ok) return exit_success;
    print_report(run.console, result);
    tell_where_run_stopped(errors, run, path, result);
    platform::flush_console(errors);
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
int run_command_line(platform::Console console, platform::Console errors, int argument_count, char** arguments) {
    if (names_container_tool(argument_count, arguments)) {
        return run_container_tool(console, argument_count, arguments);
    }
    if (names_script_maker(argument_count, arguments)) {
        return run_script_maker(console, errors, argument_count, arguments);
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
    warn_of_extra_arguments(errors, argument_count, arguments, request);
    const std::unique_ptr<script::Run> run = make_run(console);
    if (!run) return refuse_without_memory(console);
    const std::unique_ptr<picture::PictureWork[]> extra_pictures = make_picture_jobs(*run, request.jobs);
    return run_script_request(*run, errors, request);
}

}  // namespace

int run_program(int argument_count, char** arguments) {
    platform::Console console = platform::open_console();
    platform::Console errors = platform::open_error_console();
    const int status = run_command_line(console, errors, argument_count, arguments);
    platform::flush_console(errors);
    // A text that did not reach standard output fails any run, even one
    // that did everything else it was asked.
    return platform::finish_console(console) ? status : exit_failure;
}

}  // namespace cgreel::driver
