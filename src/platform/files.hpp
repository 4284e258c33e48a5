// Opening, writing and comparing files the way the tool's scripts name them,
// through the run's file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "common/limits.hpp"
#include "platform/file_layer.hpp"

namespace cgreel::platform {

// The longest path the tool opens is a 255-byte script path.
inline constexpr std::size_t native_path_capacity = 256;

// Copies a path spelt as scripts spell it into native with the platform's
// separator; false when it does not fit, so that a path is never opened cut
// short.
bool to_native_path(const char* path, char (&native)[native_path_capacity]);

// Scripts are written with '\' as the directory separator. On POSIX each '\'
// is opened as '/'; the caller keeps showing the path as it was written.
// Returns null when the file cannot be opened, is a directory, or the path
// is longer than any path the tool builds; status is what the path names.
std::FILE* open_for_reading(FileLayer& files, const char* path, FileStatus& status);

inline std::FILE* open_for_reading(FileLayer& files, const char* path) {
    FileStatus status;
    return open_for_reading(files, path, status);
}

// What path names, its last symbolic link followed; missing for a path that
// cannot name a file.
FileStatus status_of(FileLayer& files, const char* path);

enum class WriteResult { written, cannot_open, write_failed };

// An output on its way to its target. A regular file, or none, is replaced
// only once the new one is complete: the bytes go into a new file beside it,
// which is renamed over it at the end; what was there before survives any
// failure. Devices, FIFOs and symbolic links are written directly, and so is
// a target in a directory that refuses new files (permission denied, a
// read-only file system) but lets the target be opened. When the new file
// cannot be made for any other reason (no space, no inode, too many open
// files, every name taken) nothing is touched.
struct OutputFile {
    std::FILE* file;
    bool replaces_at_end;
    bool failed;
    char target[native_path_capacity];
    char temporary[native_path_capacity + 32];
};

WriteResult open_output(FileLayer& files, const char* path, OutputFile& output);

// Remembers a short write; close_output reports it.
void write_output(FileLayer& files, OutputFile& output, const void* bytes, std::size_t count);

// Finishes the output: put in place when every write succeeded, else
// removed so that the target stays as it was.
WriteResult close_output(FileLayer& files, OutputFile& output);

// What an output takes for a file of its own kind: one at least min_bytes
// and at most max_bytes long that begins with one of its marks.
struct OutputKind {
    std::span<const std::string_view> marks;
    std::uint64_t min_bytes;
    std::uint64_t max_bytes;
};

inline constexpr std::size_t max_mark_bytes = 64;

// Whether an output of that kind may replace what path names, its last
// symbolic link followed: nothing, anything but a regular file (a device, a
// FIFO) and an empty file always; any other file only when it is of that
// kind, so that a typo never costs the user a file of another kind.
bool may_replace(FileLayer& files, const char* path, const OutputKind& kind);

// True when path is a directory, made now if it was not there.
bool make_directory(FileLayer& files, const char* path);

// Why path could not be made a directory, as far as the files around it
// tell.
enum class DirectoryFault {
    unknown,              // nothing seen from here: the system refused
    name_taken,           // something that is no directory has the name
    parent_missing,
    parent_not_a_folder,
    parent_not_writable,
};

// parent is the folder path would go into, spelt as path spells it; empty
// for the current folder.
DirectoryFault directory_fault(FileLayer& files, const char* path, char (&parent)[native_path_capacity]);

// Creates or replaces path with count bytes.
WriteResult write_whole_file(FileLayer& files, const char* path, const void* bytes, std::size_t count);

// The files a run has read from, so that no output of the run replaces one,
// and one more it guards the same way from its start: the pause file it
// wrote, which would otherwise be run after an error with an output's bytes.
inline constexpr int max_input_files = max_frames + 1;

struct InputFiles {
    int count = 0;
    FileIdentity identities[max_input_files];
    bool guards_file = false;
    FileIdentity guarded;
};

// The guarded file stays guarded.
inline void forget_inputs(InputFiles& inputs) { inputs.count = 0; }

void remember_input(InputFiles& inputs, const FileIdentity& identity);

void guard_file(InputFiles& inputs, const FileIdentity& identity);

// True when path names a file the run has read from or guards, however it
// is spelt.
bool would_replace_input(FileLayer& files, const InputFiles& inputs, const char* path);

}  // namespace cgreel::platform
