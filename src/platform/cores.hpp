// How many processor cores this process may run on.
#pragma once

namespace cgreel::platform {

// At least 1: the cores in the process's affinity mask where the system has
// one, otherwise the cores the standard library sees.
int usable_cores();

}  // namespace cgreel::platform
