/*
 * Parses the command lines of --info and --unpack and runs the matching container tool.
 * names_container_tool has to have answered true first, because the parsing reads arguments[1]
 * unchecked and takes whatever is not --info for --unpack. The parsed ToolRequest is either
 * refused with the usage or handed to run_tool_request, which allocates the tool's working set
 * only then and maps the tool's status to an exit status.
 */
#include "driver/tool_commands.hpp"

#include <cstring>
#include <memory>

#include "driver/arguments.hpp"
#include "driver/program.hpp"
#include "driver/working_sets.hpp"
#include "tools/container_tools.hpp"

namespace cgreel::driver {
namespace {

constexpr const char* info_option = "--info";
constexpr const char* unpack_option = "--unpack";

constexpr const char* tool_usage =
    "usage: cgreel --info FILE\r\n"
    "       cgreel --unpack FILE DIR [--fps N] [--scale N]\r\n"
    "           --fps N    N frames per second, 1 to 50, default the container's\r\n"
    "                      speed up to 50\r\n"
    "           --scale N  the sheet and the GIF N times as large, 1 to 8, default 1\r\n";

constexpr int info_argument_count = 3;

// An option of --unpack that takes a number, and where the number goes.
struct NumberOption {
    const char* name;
    bool (*allowed)(int);
    // A pointer to member, so one parser can store the number in whichever field of the request
    // the option belongs to.
    int tools::UnpackRequest::*value;
};

// A new row is enough for parse_unpack to accept another numeric option; its default belongs in
// the initial request there, and tool_usage is written by hand.
constexpr NumberOption unpack_options[] = {
    {"--fps", tools::frames_per_second_allowed, &tools::UnpackRequest::fps},
    {"--scale", tools::scale_allowed, &tools::UnpackRequest::scale},
};

// Null means the argument is no option, and parse_unpack then takes it for FILE or DIR.
const NumberOption* number_option_named(const char* argument) {
    for (const NumberOption& option : unpack_options) {
        if (std::strcmp(argument, option.name) == 0) return &option;
    }
    return nullptr;
}

bool parse_number(const char* text, const NumberOption& option, tools::UnpackRequest& request) {
    // The field is written before the range test, so a refused number can remain in the request;
    // parse_unpack then returns false and the request is not used.
    int& value = request.*option.value;
    return read_whole_number(text, value) && option.allowed(value);
}

bool parse_unpack(int argument_count, char** arguments, tools::UnpackRequest& request) {
    // The fps and scale set here stand when their options are absent; the null names mark FILE and
    // DIR as not yet given.
    request = {nullptr, nullptr, tools::container_fps, tools::unscaled};
    for (int i = 2; i < argument_count; ++i) {
        if (const NumberOption* option = number_option_named(arguments[i])) {
            // Options may stand anywhere among the names: reel.pics --scale 2 out gives FILE
            // reel.pics, scale 2 and DIR out. A repeated option is accepted and its last number
            // holds.
            if (i + 1 >= argument_count || !parse_number(arguments[i + 1], *option, request)) return false;
            ++i;
        } else if (request.file == nullptr) {
            request.file = arguments[i];
        } else if (request.directory == nullptr) {
            request.directory = arguments[i];
        } else {
            return false;
        }
    }
    // directory is filled only once file is set, so this one test covers both.
    return request.directory != nullptr;
}

// What the command line asks of the tools.
struct ToolRequest {
    bool valid;
    bool unpack;
    // Null for --unpack and for a refused --info.
    const char* info_file;
    tools::UnpackRequest unpack_request;
};

ToolRequest read_tool_request(int argument_count, char** arguments) {
    ToolRequest request{};
    if (std::strcmp(arguments[1], info_option) == 0) {
        // Exactly the program name, --info and FILE; the count is settled before arguments[2] is
        // read.
        request.valid = argument_count == info_argument_count;
        request.info_file = request.valid ? arguments[2] : nullptr;
    } else {
        request.unpack = true;
        request.valid = parse_unpack(argument_count, arguments, request.unpack_request);
    }
    return request;
}

int exit_status_of(tools::ToolStatus status) { return status == tools::ToolStatus::done ? exit_success : exit_failure; }

int run_tool_request(platform::Console console, const ToolRequest& request) {
    const tools::ToolRunHandle run = tools::make_tool_run(console);
    if (!run) return refuse_without_memory(console);
    // unpack decides which half of the request was filled in, and only that half is passed on.
    const tools::ToolStatus status = request.unpack ? tools::unpack_container(*run, request.unpack_request)
                                                    : tools::show_container(*run, request.info_file);
    return exit_status_of(status);
}

}  // namespace

bool names_container_tool(int argument_count, char** arguments) {
    // The count is tested first, so arguments[1] is not read when the program was started without
    // arguments.
    return argument_count >= 2 &&
           (std::strcmp(arguments[1], info_option) == 0 || std::strcmp(arguments[1], unpack_option) == 0);
}

int run_container_tool(platform::Console console, int argument_count, char** arguments) {
    const ToolRequest request = read_tool_request(argument_count, arguments);
    // Refused before any working set is made, so the usage appears even when memory is short.
    if (!request.valid) {
        platform::write_text(console, tool_usage);
        platform::flush_console(console);
        return exit_failure;
    }
    return run_tool_request(console, request);
}

}  // namespace cgreel::driver
