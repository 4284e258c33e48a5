// Opening files the way the tool's scripts name them.
#pragma once

#include <cstddef>
#include <cstdio>

namespace cgreel::platform {

// Scripts are written with '\' as the directory separator. On POSIX each '\'
// is opened as '/'; the caller keeps showing the path as it was written.
// Returns null when the file cannot be opened, is a directory, or the path
// is longer than any path the tool builds.
std::FILE* open_for_reading(const char* path);

// Creates or truncates path for binary writing; null when that fails.
std::FILE* open_for_writing(const char* path);

enum class WriteResult { written, cannot_open, write_failed };

// Creates or truncates path and writes count bytes to it.
WriteResult write_whole_file(const char* path, const void* bytes, std::size_t count);

// Writes the bytes and closes the file in every case. False when the write
// came up short or the close reported an error (a full disk shows there).
bool write_and_close(std::FILE* file, const void* bytes, std::size_t count);

// Closes a file that was only written with fwrite; false when anything
// failed on the way.
bool finish_and_close(std::FILE* file);

}  // namespace cgreel::platform
