// A file layer that keeps every file in memory, for the script fuzz target:
// a fuzzed script can name any path without reaching the disk, and a run
// costs no system calls. Streams are glibc cookie streams, so the tool's
// reading and writing code runs unchanged.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"

namespace memory_files {

struct Entry {
    std::uint64_t identity;
    std::vector<std::uint8_t> bytes;
};

struct Store {
    std::map<std::string, Entry> entries;
    std::uint64_t next_identity = 1;
};

inline Entry& make_entry(Store& store, const char* path) {
    Entry& entry = store.entries[path];
    if (entry.identity == 0) entry.identity = store.next_identity++;
    entry.bytes.clear();
    return entry;
}

inline void put_file(Store& store, const char* path, const std::vector<std::uint8_t>& bytes) {
    make_entry(store, path).bytes = bytes;
}

// A reader holds its own copy, so that a write to the same name cannot move
// the bytes under it.
struct Reader {
    std::vector<std::uint8_t> bytes;
    std::size_t position;
};

inline ssize_t read_bytes(void* cookie, char* buffer, std::size_t size) {
    auto& reader = *static_cast<Reader*>(cookie);
    const std::size_t count = std::min(size, reader.bytes.size() - reader.position);
    if (count > 0) std::memcpy(buffer, reader.bytes.data() + reader.position, count);
    reader.position += count;
    return static_cast<ssize_t>(count);
}

inline int close_reader(void* cookie) {
    delete static_cast<Reader*>(cookie);
    return 0;
}

// Map entries stay where they are until erased, and nothing is renamed or
// removed while it is open for writing.
inline ssize_t write_bytes(void* cookie, const char* buffer, std::size_t size) {
    auto& entry = *static_cast<Entry*>(cookie);
    entry.bytes.insert(entry.bytes.end(), buffer, buffer + size);
    return static_cast<ssize_t>(size);
}

inline std::FILE* open_writer(Entry& entry) {
    return fopencookie(&entry, "wb", cookie_io_functions_t{nullptr, write_bytes, nullptr, nullptr});
}

inline std::FILE* open_file(void* context, const char* path, const char* mode) {
    Store& store = *static_cast<Store*>(context);
    if (mode[0] == 'w') return open_writer(make_entry(store, path));
    const auto found = store.entries.find(path);
    if (found == store.entries.end()) return nullptr;
    return fopencookie(new Reader{found->second.bytes, 0}, "rb",
                       cookie_io_functions_t{read_bytes, nullptr, nullptr, close_reader});
}

inline std::FILE* create_new(void* context, const char* path, std::uint32_t, int& error) {
    Store& store = *static_cast<Store*>(context);
    if (store.entries.count(path) != 0) {
        error = EEXIST;
        return nullptr;
    }
    return open_writer(make_entry(store, path));
}

inline bool set_permissions(void*, std::FILE*, std::uint32_t) { return true; }

inline std::size_t write_file(void*, std::FILE* file, const void* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file);
}

inline bool close_file(void*, std::FILE* file) {
    const bool sound = std::fflush(file) == 0 && std::ferror(file) == 0;
    return std::fclose(file) == 0 && sound;
}

inline bool rename_file(void* context, const char* from, const char* to) {
    Store& store = *static_cast<Store*>(context);
    const auto found = store.entries.find(from);
    if (found == store.entries.end()) return false;
    Entry moved = std::move(found->second);
    store.entries.erase(found);
    store.entries[to] = std::move(moved);
    return true;
}

inline bool remove_file(void* context, const char* path) {
    return static_cast<Store*>(context)->entries.erase(path) == 1;
}

// Directories are not kept: every name is a file of its own.
inline bool make_directory(void*, const char*) { return false; }

inline cgreel::platform::FileStatus file_status(void* context, const char* path, bool) {
    const Store& store = *static_cast<Store*>(context);
    const auto found = store.entries.find(path);
    if (found == store.entries.end()) return cgreel::platform::no_file;
    return {cgreel::platform::FileKind::regular, 0644, found->second.bytes.size(), {0, found->second.identity}};
}

// Every folder, like every file, takes what is written.
inline bool may_write(void*, const char*) { return true; }

inline cgreel::platform::FileLayer layer(Store& store) {
    return {&store,      open_file,   create_new,     set_permissions, write_file, close_file,
            rename_file, remove_file, make_directory, file_status,     may_write};
}

inline ssize_t discard_bytes(void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); }

// A console that drops what it is given.
inline std::FILE* open_sink() {
    return fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, discard_bytes, nullptr, nullptr});
}

}  // namespace memory_files
