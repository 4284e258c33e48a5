/*
 * Recognises --check and passes its one argument to script::check_script, whose true answer
 * becomes exit_failure.
 */
#include "driver/script_check.hpp"

#include <cstring>

#include "driver/program.hpp"
#include "script/check_report.hpp"

namespace cgreel::driver {
namespace {

constexpr const char* check_option = "--check";
constexpr const char* check_usage = "usage: cgreel --check SCRIPT\r\n";
constexpr int script_argument = 2;

}  // namespace

bool names_check(int argument_count, char** arguments) {
    return argument_count >= 2 && std::strcmp(arguments[1], check_option) == 0;
}

int run_check(platform::Console& console, script::Run& run, int argument_count, char** arguments) {
    // The count, which includes the program name, is tested first so that arguments[2] exists when
    // its first character is read. A further argument after SCRIPT gives the usage.
    if (argument_count != script_argument + 1 || arguments[script_argument][0] == '\0') {
        platform::write_text(console, check_usage);
        platform::flush_console(console);
        return exit_failure;
    }
    return script::check_script(run, arguments[script_argument]) ? exit_failure : exit_success;
}

}  // namespace cgreel::driver
