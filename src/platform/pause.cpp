#include "platform/pause.hpp"

#include <cstdlib>

#include "platform/files.hpp"

namespace cgreel::platform {

bool write_pause_file(FileLayer& files) {
    return write_whole_file(files, pause_file_name, pause_file_content, sizeof pause_file_content - 1) ==
           WriteResult::written;
}

void run_pause_file(bool written_by_this_run) {
#if defined(_WIN32)
    if (written_by_this_run) (void)std::system(pause_file_name);
#else
    (void)written_by_this_run;
#endif
}

}  // namespace cgreel::platform
