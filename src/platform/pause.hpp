// The pause batch file, which keeps a console window that was opened only for
// this run on screen after an error.
#pragma once

#include "platform/file_layer.hpp"

namespace cgreel::platform {

inline constexpr const char* pause_file_name = "pausebat.bat";
inline constexpr const char pause_file_content[] = "pause\r\n";

// Creates or overwrites pausebat.bat; true when all 7 bytes were written.
bool write_pause_file(FileLayer& files);

// On Windows runs pausebat.bat through the command processor and waits for
// it, but only when written_by_this_run is true, so that a batch file left
// by someone else never runs. A POSIX terminal stays open by itself, so
// there nothing is started.
void run_pause_file(bool written_by_this_run);

}  // namespace cgreel::platform
