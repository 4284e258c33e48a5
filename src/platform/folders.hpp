// The files of a folder, for a script that names them all.
#pragma once

#include <cstddef>

namespace cgreel::platform {

// Given the name of each regular file in a folder, or of each link to one:
// the name's own bytes on POSIX, UTF-8 on Windows, where a code page could
// lose characters.
using FolderEntry = void (*)(void* context, const char* name, std::size_t length);

// Lists the folder that path names, spelt as scripts spell it. False when it
// cannot be read; the entries given before a failure are then incomplete.
bool list_folder(const char* path, FolderEntry each, void* context);

}  // namespace cgreel::platform
