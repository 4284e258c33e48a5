// Which files a container may be written over.
#pragma once

#include "platform/files.hpp"

namespace cgreel::container {

// Whether a container may be written to path: over a regular file only when
// it is empty or at least a header long and begins with either magic.
bool container_may_replace(platform::FileLayer& files, const char* path);

}  // namespace cgreel::container
