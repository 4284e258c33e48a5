/*
 * Answers the --make-script command: checks the argument count, allocates the listing that
 * make_script works on, and turns the result into an exit status and, on failure, one line of
 * text. The dispatcher asks names_script_maker first and on true passes the whole argument array
 * to run_script_maker. A refusal goes to the same console that make_script was given, so the
 * caller finds both in one stream.
 */
#include "driver/make_script.hpp"

#include <cstring>
#include <memory>

#include "driver/program.hpp"
#include "driver/working_sets.hpp"
#include "script/script_maker.hpp"

namespace cgreel::driver {
namespace {

using script::MakeStatus;

constexpr const char* make_script_option = "--make-script";
constexpr const char* maker_usage = "usage: cgreel --make-script DIR [NAME]\r\n";
constexpr int folder_argument = 2;
constexpr int save_name_argument = 3;

// A refusal names the argument it refuses between these two texts.
struct Refusal {
    const char* before;
    const char* after;
};

// The argument goes between the two texts: a save name `a b` gives "...the container name a
// b.pics".
Refusal refusal_for(MakeStatus status) {
    switch (status) {
    case MakeStatus::folder_not_a_word: return {"cgreel: a script cannot hold the folder name ", ""};
    case MakeStatus::save_name_not_a_word: return {"cgreel: a script cannot hold the container name ", ".pics"};
    case MakeStatus::no_save_name:
        return {"cgreel: the folder name ", " gives no container name a script can hold; give NAME"};
    case MakeStatus::folder_unreadable: return {"cgreel: the folder ", " cannot be read"};
    case MakeStatus::made: break;
    }
    return {"", ""};
}

// The arguments are of any length: written whole, never formatted.
void report_refusal(platform::Console& console, const script::MakeResult& result, const char* folder,
                    const char* save_name) {
    if (result.status == MakeStatus::made) return;
    const Refusal refusal = refusal_for(result.status);
    platform::write_text(console, refusal.before);
    // save_name is null when NAME was left out, so it is written only for the one status that
    // refuses it; the other refusals name the folder.
    platform::write_text(console, result.status == MakeStatus::save_name_not_a_word ? save_name : folder);
    platform::write_text(console, refusal.after);
    if (result.fault != script::NameFault::none) {
        platform::write_text(console, ": ");
        platform::write_text(console, script::fault_text(result.fault));
    }
    platform::write_text(console, "\r\n");
}

}  // namespace

bool names_script_maker(int argument_count, char** arguments) {
    return argument_count >= 2 && std::strcmp(arguments[1], make_script_option) == 0;
}

int run_script_maker(platform::Console console, int argument_count, char** arguments) {
    // DIR alone makes the count 3, DIR with NAME makes it 4; with any other count the usage text
    // is the whole answer.
    if (argument_count != folder_argument + 1 && argument_count != save_name_argument + 1) {
        platform::write_text(console, maker_usage);
        platform::flush_console(console);
        return exit_failure;
    }
    const std::unique_ptr<script::PictureListing> listing = make_working_set<script::PictureListing>();
    if (!listing) return refuse_without_memory(console);
    const char* folder = arguments[folder_argument];
    const char* save_name = argument_count > save_name_argument ? arguments[save_name_argument] : nullptr;
    const script::MakeResult result = script::make_script(console, *listing, folder, save_name);
    report_refusal(console, result, folder, save_name);
    platform::flush_console(console);
    return result.status == MakeStatus::made ? exit_success : exit_failure;
}

}  // namespace cgreel::driver
