#include "platform/files.hpp"

#include <cstring>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace cgreel::platform {
namespace {

// The longest path the tool opens is a 255-byte script path.
constexpr std::size_t native_path_capacity = 256;

// Copies path into native with the platform's separator; false when it does
// not fit, so that a path is never opened cut short.
bool to_native_path(const char* path, char (&native)[native_path_capacity]) {
    std::size_t length = std::strlen(path);
    if (length >= native_path_capacity) return false;
#if defined(CGREEL_SCRATCH_FILES_ONLY)
    // A fuzzed script must never reach a file outside the fuzzer's working
    // directory.
    if (std::strpbrk(path, "/\\") != nullptr) return false;
#endif
    for (std::size_t i = 0; i <= length; ++i) {
#if defined(_WIN32)
        native[i] = path[i];
#else
        native[i] = path[i] == '\\' ? '/' : path[i];
#endif
    }
    return true;
}

bool is_directory(std::FILE* file) {
#if defined(_WIN32)
    (void)file;
    return false;
#else
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

}  // namespace

std::FILE* open_for_reading(const char* path) {
    char native[native_path_capacity];
    if (!to_native_path(path, native)) return nullptr;
    std::FILE* file = std::fopen(native, "rb");
    if (file != nullptr && is_directory(file)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::FILE* open_for_writing(const char* path) {
    char native[native_path_capacity];
    if (!to_native_path(path, native)) return nullptr;
    return std::fopen(native, "wb");
}

WriteResult write_whole_file(const char* path, const void* bytes, std::size_t count) {
    std::FILE* file = open_for_writing(path);
    if (file == nullptr) return WriteResult::cannot_open;
    return write_and_close(file, bytes, count) ? WriteResult::written : WriteResult::write_failed;
}

bool write_and_close(std::FILE* file, const void* bytes, std::size_t count) {
    bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
    return finish_and_close(file) && written;
}

bool finish_and_close(std::FILE* file) {
    bool sound = std::fflush(file) == 0 && std::ferror(file) == 0;
    return std::fclose(file) == 0 && sound;
}

}  // namespace cgreel::platform
