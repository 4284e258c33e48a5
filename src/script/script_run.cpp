#include "script/script_run.hpp"

#include <cstring>
#include <new>

#include "common/working_sets.hpp"
#include "platform/files.hpp"
#include "platform/pause.hpp"
#include "script/command_loop.hpp"
#include "script/run.hpp"

namespace cgreel::script {
namespace {

using platform::Message;

// A script that is itself pausebat.bat would be replaced before it is read.
bool pause_file_is_script(platform::FileLayer& files, const char* path) {
    const platform::FileStatus pause = platform::status_of(files, platform::pause_file_name);
    const platform::FileStatus script = platform::status_of(files, path);
    return pause.kind != platform::FileKind::missing && script.kind != platform::FileKind::missing &&
           pause.identity == script.identity;
}

// Once written by this run the pause file is guarded like an input: an
// output over it would be run as a batch file after an error.
bool write_guarded_pause_file(Run& run, const char* script_path) {
    if (pause_file_is_script(run.files, script_path) || !platform::write_pause_file(run.files)) return false;
    const platform::FileStatus pause = platform::status_of(run.files, platform::pause_file_name);
    if (pause.kind != platform::FileKind::missing) platform::guard_file(run.inputs, pause.identity);
    return true;
}

// A path this long is never cut into another path: the whole argument is
// reported as a script that cannot be opened.
ScriptResult run_named_script(Run& run, const char* path) {
    if (std::strlen(path) >= static_cast<std::size_t>(script_argument_bytes)) {
        return refuse_unopenable_script(run.console, path);
    }
    return run_script(run, path);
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

void print_report(platform::Console& console, const ScriptResult& result) {
    platform::print_message(console, report_message(result.status));
    platform::print_format(console, " : line No.%d\r\n", result.line_number);
    platform::flush_console(console);
}

const char* kind_name(picture::PictureKind kind) { return kind == picture::PictureKind::png ? "PNG" : "JPEG"; }

// The console's report stays as it has always been; this line, in English on
// standard error, says where the run stopped and where to learn more, and
// names a PNG or JPEG that the report calls a BMP.
void tell_where_run_stopped(platform::Console& errors, const Run& run, const char* path,
                            const ScriptResult& result) {
    if (result.status == ScriptStatus::no_script) return;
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

}  // namespace

struct RunWork {
    std::unique_ptr<Run> run;
    std::unique_ptr<picture::PictureWork[]> extra_pictures;
};

void RunWorkDeleter::operator()(RunWork* work) const { delete work; }

RunWorkHandle make_run_work(platform::Console console, int jobs) {
    RunWorkHandle work(new (std::nothrow) RunWork{make_working_set<Run>(), nullptr});
    if (!work || !work->run) return nullptr;
    work->run->console = console;
    work->run->files = platform::system_files();
    // Without the memory for more pictures in flight, one at a time.
    if (jobs > 1) work->extra_pictures = make_working_sets<picture::PictureWork>(jobs - 1);
    if (!work->extra_pictures) jobs = 1;
    set_picture_jobs(work->run->pipeline, work->run->picture, work->extra_pictures.get(), jobs);
    return work;
}

Run& run_of(RunWork& work) { return *work.run; }

ScriptEnd run_script_file(Run& run, platform::Console& errors, const char* path) {
    const bool pause_written = write_guarded_pause_file(run, path);
    const ScriptResult result = run_named_script(run, path);
    platform::flush_console(run.console);
    if (result.status == ScriptStatus::ok) return {result, pause_written};
    print_report(run.console, result);
    tell_where_run_stopped(errors, run, path, result);
    platform::flush_console(errors);
    return {result, pause_written};
}

}  // namespace cgreel::script
