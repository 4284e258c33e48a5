// The files an unpack may write over: a picture replaces only a picture of
// its own format, so that a name that happens to match never costs the user
// a file of another kind.
#pragma once

#include "platform/files.hpp"

namespace cgreel::unpack {

// Over a regular file only when it is empty or begins with the PNG
// signature.
bool png_may_replace(platform::FileLayer& files, const char* path);

// Over a regular file only when it is empty or begins with GIF87a or GIF89a.
bool gif_may_replace(platform::FileLayer& files, const char* path);

}  // namespace cgreel::unpack
