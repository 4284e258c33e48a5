// Picture lines: each names a picture to convert into the next frame.
#pragma once

#include "script/run.hpp"

namespace cgreel::script {

// Takes a picture line into the run. Its picture is converted, and the
// line finished, before the run ends, at the latest when
// finish_pending_lines is called.
ScriptResult convert_image_line(Run& run, const Command& command);

// Finishes every picture line read so far, in order; the first one that
// fails ends it, and the lines after that one are dropped unseen.
ScriptResult finish_pending_lines(Run& run);

// Drops the lines not finished: nothing of them is shown or written.
void drop_pending_lines(Run& run);

}  // namespace cgreel::script
