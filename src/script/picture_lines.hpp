// Picture lines: each names a BMP to convert into the next frame.
#pragma once

#include "script/run.hpp"

namespace cgreel::script {

// Runs the current line as a picture line.
ScriptResult convert_image_line(Run& run);

}  // namespace cgreel::script
