// What the driver says when a command's working sets cannot be made.
#pragma once

#include "platform/console.hpp"

namespace cgreel::driver {

// Says that a command's working sets could not be made; returns the exit
// status.
int refuse_without_memory(platform::Console& console);

}  // namespace cgreel::driver
