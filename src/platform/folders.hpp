// The files of a folder, for a script that names them all, and the folder
// the tool runs in.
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

// The folder the process runs in, spelt as the system spells it (in the ANSI
// code page on Windows, as scripts name files there). False, and folder
// empty, when it does not fit into capacity bytes with its terminator.
bool current_folder(char* folder, std::size_t capacity);

}  // namespace cgreel::platform
