// A script run as the command line asks for it: its working sets, the pause
// file, the run, and what the run says when it stops before the end of its
// script. The run context stays the script layer's own: the caller holds it
// only through these.
#pragma once

#include <memory>

#include "platform/console.hpp"
#include "script/script_result.hpp"

namespace cgreel::script {

// The most pictures a run converts at once.
inline constexpr int max_jobs = 64;

struct Run;

// The working sets of a script run or a check, made once before any file is
// read: the run context on the console and the system's files, and the
// working sets of the pictures in flight beyond its own.
struct RunWork;

struct RunWorkDeleter {
    void operator()(RunWork* work) const;
};

using RunWorkHandle = std::unique_ptr<RunWork, RunWorkDeleter>;

// For up to jobs pictures in flight; without the memory for the others the
// run converts one picture at a time. Null without the memory for the run
// context.
RunWorkHandle make_run_work(platform::Console console, int jobs);

Run& run_of(RunWork& work);

struct ScriptEnd {
    ScriptResult result;
    bool pause_written;  // the pause file, for the caller to run after a failure
};

// Writes the pause file, runs the script at path, and after a failure
// prints the report on the console and, but for a run that names no script,
// the line on errors that says where the run stopped.
ScriptEnd run_script_file(Run& run, platform::Console& errors, const char* path);

}  // namespace cgreel::script
