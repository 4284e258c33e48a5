/*
 * Chooses from the command line what the process does and turns the outcome into its exit status.
 * run_command_line tries the container tools, the script maker, the check and the information
 * options in that order; what none of them claims is a script run. For a script run the job count
 * is tested first, then extra arguments are warned of, then working memory is made for that count,
 * and only then is the script run. Each path returns to run_program, which finishes standard
 * output and can still turn success into failure.
 */
#include "driver/program.hpp"

#include <cstring>
#include <memory>

#include "driver/arguments.hpp"
#include "driver/make_script.hpp"
#include "driver/script_check.hpp"
#include "driver/tool_commands.hpp"
#include "driver/working_sets.hpp"
#include "platform/console.hpp"
#include "platform/cores.hpp"
#include "platform/pause.hpp"
#include "script/script_run.hpp"

namespace cgreel::driver {
namespace {

using script::ScriptStatus;

constexpr const char* usage_lines =
    "usage: cgreel [-j N] SCRIPT\r\n"
    "       cgreel --check SCRIPT\r\n"
    "       cgreel --info FILE\r\n"
    "       cgreel --unpack FILE DIR [--fps N] [--scale N]\r\n"
    "       cgreel --make-script DIR [NAME] [--fps N]\r\n";

constexpr const char* help_pointer = "cgreel --help lists every option and script command.\r\n";

// The limits in this text are typed by hand: the 64 has to follow max_jobs_asked and the 8
// max_default_jobs. refuse_jobs repeats the 64.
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
// Bounds only the default; a number given with -j may go up to max_jobs_asked.
constexpr int max_default_jobs = 8;

// What the command line asks for a script run.
struct ScriptRequest {
    bool valid;
    int jobs;
    const char* path;
    // Arguments after this index are the extra ones that warn_of_extra_arguments lists.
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

// Looks at the first argument only, so -j after the script name is an extra argument, not an
// option.
JobsOption find_jobs_option(int argument_count, char** arguments) {
    if (argument_count < 2) return {nullptr, 0};
    const char* option = arguments[1];
    if (std::strcmp(option, short_jobs_option) == 0 || std::strcmp(option, long_jobs_option) == 0) {
        // -j as the last word still counts as the option: value is not null, so read_jobs judges
        // it and the default is not quietly used.
        return {argument_count > 2 ? arguments[2] : "", 2};
    }
    if (begins_with(option, long_jobs_joined)) return {option + std::strlen(long_jobs_joined), 1};
    // The exact -j must have been handled above, since it begins with itself and would end up here
    // without looking at the next argument. Anything else that starts with -j is taken as a number
    // too, so a first argument -jam.txt gives am.txt and is refused as a job count.
    if (begins_with(option, short_jobs_option)) return {option + std::strlen(short_jobs_option), 1};
    return {nullptr, 0};
}

// jobs may already hold the number when this returns false: 100 is stored and then refused by the
// range test.
bool read_jobs(const char* value, int& jobs) {
    return read_whole_number(value, jobs) && jobs >= min_jobs && jobs <= max_jobs_asked;
}

ScriptRequest read_script_request(int argument_count, char** arguments) {
    const int cores = platform::usable_cores();
    const JobsOption jobs = find_jobs_option(argument_count, arguments);
    // With 12 usable cores the default is 8, with 4 it is 4. The script's index is 1 plus what the
    // option took: 1 without -j, 2 for -j4, 3 for -j 4.
    ScriptRequest request{true, cores < max_default_jobs ? cores : max_default_jobs, "", 1 + jobs.arguments};
    // Without the option valid stays true and the default stands. When read_jobs refuses, jobs may
    // hold a number out of range, so valid must be looked at before jobs is used.
    if (jobs.value != nullptr) request.valid = read_jobs(jobs.value, request.jobs);
    const int next = request.path_argument;
    // path keeps its initial text when no script is named, so it is never null for the code that
    // prints or opens it.
    if (argument_count > next && arguments[next] != nullptr) request.path = arguments[next];
    return request;
}

// The first argument is the script, whatever it looks like; a second one
// would be a second script, and a run reads one.
void warn_of_extra_arguments(platform::Console& errors, int argument_count, char** arguments,
                             const ScriptRequest& request) {
    // For cgreel a.txt b.txt the script stands at 1 and the extras start at 2, which prints: not
    // read: b.txt. Options after the script land here as well, so a.txt --check runs a.txt and
    // warns about --check.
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

// Leaves the text unflushed; refuse_jobs relies on its caller for that, and --help on run_program.
void write_help(platform::Console& console) {
    platform::write_text(console, usage_lines);
    platform::write_text(console, help_text);
}

void refuse_jobs(platform::Console& console) {
    platform::write_text(console, "cgreel: -j and --jobs take a number of pictures from 1 to 64\r\n");
    write_help(console);
}

// Answers --help and --version; true when the run ends there.
bool answer_information_request(platform::Console& console, int argument_count, char** arguments) {
    // With no argument at all there is nothing to compare, and the run goes on to the script path,
    // where a missing script is reported.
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

// The usage is printed only when there was no script. The pause file step follows any failure and
// is skipped after success.
int run_script_request(script::Run& run, platform::Console& errors, const ScriptRequest& request) {
    const script::ScriptEnd end = script::run_script_file(run, errors, request.path);
    if (end.result.status == ScriptStatus::ok) return exit_success;
    if (end.result.status == ScriptStatus::no_script) {
        platform::write_text(errors, usage_lines);
        platform::write_text(errors, help_pointer);
        // Sent out before run_pause_file, so that the usage is not still waiting in the buffer
        // while that step runs.
        platform::flush_console(errors);
    }
    platform::run_pause_file(end.pause_written);
    return exit_failure;
}

// Everything but the console's own failures.
int run_command_line(platform::Console console, platform::Console errors, int argument_count, char** arguments) {
    // The tests compare the first argument as a whole word, and an unknown option falls through to
    // be a script name. After -j 2 the next word is always the script, so -j 2 --check a.txt tries
    // to run a script called --check.
    if (names_container_tool(argument_count, arguments)) {
        return run_container_tool(console, argument_count, arguments);
    }
    if (names_script_maker(argument_count, arguments)) {
        return run_script_maker(console, errors, argument_count, arguments);
    }
    if (names_check(argument_count, arguments)) {
        // A check converts nothing, so one job is enough. work owns the run context that run_of
        // gives out and has to stay in scope until run_check returns.
        const script::RunWorkHandle work = script::make_run_work(console, 1);
        if (!work) return refuse_without_memory(console);
        return run_check(console, script::run_of(*work), argument_count, arguments);
    }
    if (answer_information_request(console, argument_count, arguments)) return exit_success;
    const ScriptRequest request = read_script_request(argument_count, arguments);
    // Must come before make_run_work, which sizes its work by request.jobs.
    if (!request.valid) {
        refuse_jobs(console);
        platform::flush_console(console);
        return exit_failure;
    }
    // Only a warning: the run goes on with the first script and its exit status is not affected.
    warn_of_extra_arguments(errors, argument_count, arguments, request);
    const script::RunWorkHandle work = script::make_run_work(console, request.jobs);
    if (!work) return refuse_without_memory(console);
    return run_script_request(script::run_of(*work), errors, request);
}

}  // namespace

// Both consoles are opened before any argument is looked at, so that even a refused command line
// has somewhere to print.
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
