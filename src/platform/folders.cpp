/*
 * Lists a folder through the standard library's directory iterator, passing names to a callback as
 * they are found, and reads the process's current folder. Nothing is collected or sorted, so a
 * caller that needs a fixed order must sort the names itself.
 */
#include "platform/folders.hpp"

#include <filesystem>
#include <system_error>

#include "platform/files.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cgreel::platform {
namespace {

#if defined(_WIN32)
// A name holds at most 255 UTF-16 units, none of which takes more than three
// bytes of UTF-8.
constexpr int utf8_name_capacity = 255 * 3;

void give_name(const std::filesystem::path& name, FolderEntry each, void* context) {
    char utf8[utf8_name_capacity];
    const std::wstring& wide = name.native();
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8,
                                           utf8_name_capacity, nullptr, nullptr);
    // The bytes carry no terminator and vanish on return; a name that fails to convert is skipped.
    if (length > 0) each(context, utf8, static_cast<std::size_t>(length));
}
#else
void give_name(const std::filesystem::path& name, FolderEntry each, void* context) {
    each(context, name.c_str(), name.native().size());
}
#endif

}  // namespace

bool list_folder(const char* path, FolderEntry each, void* context) {
    char native[native_path_capacity];
    if (!to_native_path(path, native)) return false;
    std::error_code error;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator entry(native, error); !error && entry != end; entry.increment(error)) {
        // Kept apart from error so that one entry that cannot be examined is passed over without
        // ending the listing.
        std::error_code not_known;
        if (entry->is_regular_file(not_known)) give_name(entry->path().filename(), each, context);
    }
    return !error;
}

bool current_folder(char* folder, std::size_t capacity) {
#if defined(_WIN32)
    // When the buffer is too small the result is the size needed, terminator included: ten
    // characters return 10 with capacity 11, but 11 with capacity 10.
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(capacity), folder);
    const bool fits = length > 0 && length < capacity;
#else
    const bool fits = getcwd(folder, capacity) != nullptr;
#endif
    if (!fits && capacity > 0) folder[0] = '\0';
    return fits;
}

}  // namespace cgreel::platform
