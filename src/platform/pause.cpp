/*
 * Writes the pause batch file through the file layer, and runs it on Windows when the console's
 * process count and both standard handles call for it.
 */
#include "platform/pause.hpp"

#include <cstdlib>

#include "platform/files.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace cgreel::platform {
namespace {

#if defined(_WIN32)
// GetConsoleMode succeeds only for console handles, so a file or a pipe gives false.
bool is_console(DWORD standard_handle) {
    const HANDLE handle = GetStdHandle(standard_handle);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// The count is all that is wanted; a list too short for every process
// still gets it.
int processes_on_console() {
    DWORD processes[2];
    return static_cast<int>(GetConsoleProcessList(processes, 2));
}
#endif

}  // namespace

bool write_pause_file(FileLayer& files) {
    // The array holds 8 bytes with its terminating null; taking 1 off writes the 7 of the text.
    return write_whole_file(files, pause_file_name, pause_file_content, sizeof pause_file_content - 1) ==
           WriteResult::written;
}

bool pause_keeps_window_open(int processes_on_console, bool stdin_is_console, bool stdout_is_console) {
    // A failed process query counts 0, which is not 1, so the run does not wait.
    return processes_on_console == 1 && stdin_is_console && stdout_is_console;
}

void run_pause_file(bool written_by_this_run) {
#if defined(_WIN32)
    if (written_by_this_run &&
        pause_keeps_window_open(processes_on_console(), is_console(STD_INPUT_HANDLE), is_console(STD_OUTPUT_HANDLE))) {
        (void)std::system(pause_file_name);
    }
#else
    (void)written_by_this_run;
#endif
}

}  // namespace cgreel::platform
