// The pause batch file, which keeps a console window that was opened only for
// this run on screen after an error.
#pragma once

#include "platform/file_layer.hpp"

namespace cgreel::platform {

inline constexpr const char* pause_file_name = "pausebat.bat";
inline constexpr const char pause_file_content[] = "pause\r\n";

// Creates or overwrites pausebat.bat; true when all 7 bytes were written.
bool write_pause_file(FileLayer& files);

// Whether a pause after an error keeps a console window on screen that
// would otherwise close: only when the window was made for this run (no
// other process is on it, as after a double-click or a script dropped on
// the program) and standard input and output are that window. A run from
// an open command window, or with input or output redirected, never waits,
// so that a batch loop over many scripts goes on past an error.
bool pause_keeps_window_open(int processes_on_console, bool stdin_is_console, bool stdout_is_console);

// On Windows runs pausebat.bat through the command processor and waits for
// it, but only when written_by_this_run is true, so that a batch file left
// by someone else never runs, and when pause_keeps_window_open says so for
// this process. A POSIX terminal stays open by itself, so there nothing is
// started.
void run_pause_file(bool written_by_this_run);

}  // namespace cgreel::platform
