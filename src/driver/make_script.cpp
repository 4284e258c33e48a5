/*
 * Reads the --make-script command line into a MakeRequest, has script::make_script do the work and
 * turns its status into messages and an exit status. Arguments are settled before the picture
 * listing is allocated, so a wrong command line costs only the usage text. A refusal by
 * make_script itself is worded here, from the status, the name it concerns and, where there is
 * one, the fault in that name.
 */
#include "driver/make_script.hpp"

#include <cstring>
#include <memory>

#include "driver/arguments.hpp"
#include "driver/program.hpp"
#include "driver/working_sets.hpp"
#include "script/script_maker.hpp"

namespace cgreel::driver {
namespace {

using script::MakeStatus;

constexpr const char* make_script_option = "--make-script";
constexpr const char* fps_option = "--fps";
constexpr const char* maker_usage =
    "usage: cgreel --make-script DIR [NAME] [--fps N]   (N frames per second, 1 to 120, default 30)\r\n";
constexpr int first_maker_argument = 2;

// A refusal names the argument it refuses between these two texts.
struct Refusal {
    const char* before;
    const char* after;
};

// The text around the refused name, both parts constant. A folder a b refused as a word gives:
// cgreel: a script cannot hold the folder name a b.
Refusal refusal_for(MakeStatus status) {
    switch (status) {
    case MakeStatus::folder_not_a_word: return {"cgreel: a script cannot hold the folder name ", ""};
    case MakeStatus::save_name_not_a_word: return {"cgreel: a script cannot hold the container name ", ".pics"};
    case MakeStatus::no_save_name:
        return {"cgreel: the folder name ", " gives no container name a script can hold; give NAME"};
    case MakeStatus::folder_unreadable: return {"cgreel: the folder ", " cannot be read"};
    case MakeStatus::made: break;
    }
    // Only made gets here, and report_refusal has returned before asking about that.
    return {"", ""};
}

// The arguments are of any length: written whole, never formatted.
void report_refusal(platform::Console& errors, const script::MakeResult& result, const script::MakeRequest& request) {
    if (result.status == MakeStatus::made) return;
    const Refusal refusal = refusal_for(result.status);
    platform::write_text(errors, refusal.before);
    // One status is about NAME; the others are about DIR, including no_save_name, where the name
    // was to come from the folder.
    platform::write_text(errors, result.status == MakeStatus::save_name_not_a_word ? request.save_name
                                                                                 : request.folder);
    platform::write_text(errors, refusal.after);
    if (result.fault != script::NameFault::none) {
        platform::write_text(errors, ": ");
        platform::write_text(errors, script::fault_text(result.fault));
    }
    platform::write_text(errors, "\r\n");
}

// speed is overwritten even when the number is then refused, so a caller must drop the request on
// false.
bool read_speed(const char* text, int& speed) {
    return read_whole_number(text, speed) && script::script_speed_allowed(speed);
}

// DIR, then NAME, with --fps N anywhere among them.
bool read_maker_request(int argument_count, char** arguments, script::MakeRequest& request) {
    // A null folder or save_name means not given yet, which is how the loop tells DIR from NAME;
    // save_name may still be null at the end.
    request = {nullptr, nullptr, script::default_script_speed, false};
    for (int i = first_maker_argument; i < argument_count; ++i) {
        if (std::strcmp(arguments[i], fps_option) == 0) {
            // The bound is tested before arguments[i + 1] is read, so --fps as the last word is
            // refused. A second --fps is refused too.
            if (request.speed_given || i + 1 >= argument_count || !read_speed(arguments[i + 1], request.speed)) {
                return false;
            }
            request.speed_given = true;
            // Steps over the number, which would otherwise be taken for DIR or NAME: in pics --fps
            // 24 reel, 24 sets the speed and reel becomes NAME.
            ++i;
        } else if (request.folder == nullptr) {
            request.folder = arguments[i];
        } else if (request.save_name == nullptr) {
            request.save_name = arguments[i];
        } else {
            return false;
        }
    }
    return request.folder != nullptr;
}

}  // namespace

bool names_script_maker(int argument_count, char** arguments) {
    return argument_count >= 2 && std::strcmp(arguments[1], make_script_option) == 0;
}

int run_script_maker(platform::Console console, platform::Console errors, int argument_count, char** arguments) {
    script::MakeRequest request{};
    if (!read_maker_request(argument_count, arguments, request)) {
        platform::write_text(errors, maker_usage);
        platform::flush_console(errors);
        return exit_failure;
    }
    const std::unique_ptr<script::PictureListing> listing = script::make_picture_listing();
    if (!listing) return refuse_without_memory(errors);
    script::MakeStreams streams{console, errors};
    const script::MakeResult result = script::make_script(streams, *listing, request);
    report_refusal(errors, result, request);
    platform::flush_console(console);
    platform::flush_console(errors);
    // A command line that was read correctly still fails the process when no script was made.
    return result.status == MakeStatus::made ? exit_success : exit_failure;
}

}  // namespace cgreel::driver
