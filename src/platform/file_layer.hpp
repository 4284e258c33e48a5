// Every file a run opens, writes, renames or looks at goes through one small
// layer that the run context hands down: the operating system's, or one that
// a test or a fuzzer supplies (failing on purpose, or keeping files in
// memory). Paths here are native ones, already converted from the script's
// spelling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace cgreel::platform {

// Which file a path names, however it is spelt: device and inode on POSIX,
// volume serial and file index on Windows.
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const FileIdentity&) const = default;
};

enum class FileKind {
    missing,
    regular,
    directory,
    link,    // only when the status is taken without following links
    fifo,    // a named pipe: opening it waits for the other end
    device,  // reading or writing goes to the device itself
    other,   // a socket, or what cannot be looked at
};

struct FileStatus {
    FileKind kind;
    std::uint32_t permissions;  // the permission bits of a regular file
    std::uint64_t size;         // the length of a regular file
    FileIdentity identity;      // of anything that exists
};

// What a path that names nothing has.
inline constexpr FileStatus no_file{FileKind::missing, 0, 0, {0, 0}};

struct FileLayer {
    void* context;
    // fopen's "rb" and "wb"; null when the file cannot be opened.
    std::FILE* (*open)(void* context, const char* path, const char* mode);
    // Creates path for writing, failing when it exists already; permissions
    // are the bits a new file asks for, before the umask. When no file is
    // made, error is the errno value that says why (EEXIST for a name that
    // is taken).
    std::FILE* (*create_new)(void* context, const char* path, std::uint32_t permissions, int& error);
    // Gives a file made by create_new the permission bits of the file it
    // will replace.
    bool (*set_permissions)(void* context, std::FILE* file, std::uint32_t permissions);
    std::size_t (*write)(void* context, std::FILE* file, const void* bytes, std::size_t count);
    // Flushes and closes the file in every case; false when anything failed
    // on the way.
    bool (*close)(void* context, std::FILE* file);
    // Replaces to by from.
    bool (*rename)(void* context, const char* from, const char* to);
    bool (*remove)(void* context, const char* path);
    // Makes one directory; false when it cannot be made.
    bool (*make_directory)(void* context, const char* path);
    // follow: the file a last symbolic link leads to; otherwise the link.
    FileStatus (*status)(void* context, const char* path, bool follow);
    // Whether the process may write path: change a file, or make files in a
    // folder. Nothing is written to find out.
    bool (*may_write)(void* context, const char* path);
};

// The operating system's files.
FileLayer system_files();

}  // namespace cgreel::platform
