// The operating system's side of the file layer.
#include <cerrno>
#include <cstdio>

#include "platform/file_layer.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cgreel::platform {
namespace {

std::FILE* open_file(void*, const char* path, const char* mode) { return std::fopen(path, mode); }

// With an element size of 1 the result counts bytes, so a result below count means a failed write.
// Bytes may still sit in the stream's buffer, and their failure shows only in close_file.
std::size_t write_file(void*, std::FILE* file, const void* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file);
}

bool close_file(void*, std::FILE* file) {
    // The flush comes before ferror so that a failure to write the last buffered bytes is seen
    // too; ferror also remembers a write that failed earlier.
    const bool sound = std::fflush(file) == 0 && std::ferror(file) == 0;
    // fclose stands first, so that the stream is closed even when sound is false. With the
    // operands swapped, a failed write would leave it open.
    return std::fclose(file) == 0 && sound;
}

bool remove_file(void*, const char* path) { return std::remove(path) == 0; }

#if defined(_WIN32)
bool make_new_directory(void*, const char* path) { return CreateDirectoryA(path, nullptr) != 0; }
#else
bool make_new_directory(void*, const char* path) { return ::mkdir(path, 0777) == 0; }
#endif

#if defined(_WIN32)

std::FILE* create_new_file(void*, const char* path, std::uint32_t, int& error) {
    // _O_EXCL with _O_CREAT fails when the path already exists, so no file is overwritten.
    // _O_BINARY keeps LF bytes from becoming CR LF.
    const int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    // Without a stream the descriptor still belongs to this function. The error is saved before
    // the cleanup can change errno, and the file is closed before it is removed, because Windows
    // does not delete it while this descriptor is open.
    if (file == nullptr) {
        error = errno;
        _close(descriptor);
        std::remove(path);
    }
    return file;
}

// Windows files carry no permission bits of that kind.
bool set_file_permissions(void*, std::FILE*, std::uint32_t) { return true; }

// Only a file's read-only attribute is seen; a folder that exists counts as
// writable, whatever its access list says.
bool may_write(void*, const char* path) { return _access(path, 2) == 0; }

// Paths are in the ANSI code page, as fopen takes them.
bool to_wide(const char* path, wchar_t* wide, int capacity) {
    // A length of -1 converts the terminating null as well, so even an empty path gives 1. The
    // result is 0 for bytes the code page does not define and for a path longer than capacity.
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, capacity) > 0;
}

bool rename_file(void*, const char* from, const char* to) {
    wchar_t wide_from[MAX_PATH];
    wchar_t wide_to[MAX_PATH];
    if (!to_wide(from, wide_from, MAX_PATH) || !to_wide(to, wide_to, MAX_PATH)) return false;
    // The flag makes a move onto an existing file replace it, as rename does on POSIX systems.
    return MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING) != 0;
}

// A handle to no file on a disk: NUL and the console are character devices.
FileKind kind_of_type(DWORD type) {
    if (type == FILE_TYPE_PIPE) return FileKind::fifo;
    if (type == FILE_TYPE_CHAR) return FileKind::device;
    return FileKind::other;
}

FileStatus file_status(void*, const char* path, bool follow) {
    FileStatus status = no_file;
    // A folder can be opened only with backup semantics. Without follow, the reparse point flag
    // opens a link itself and not its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Any other error, such as a denied access, does not prove the path free, so it must not
        // be told as missing.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) status.kind = FileKind::other;
        return status;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &information) == 0) {
        status.kind = kind_of_type(type);
    } else {
        const DWORD attributes = information.dwFileAttributes;
        status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0       ? FileKind::directory
                      : (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::link
                                                                        : FileKind::regular;
        // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
        status.size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
        status.identity = {information.dwVolumeSerialNumber,
                           std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    }
    CloseHandle(handle);
    return status;
}

#else

std::FILE* create_new_file(void*, const char* path, std::uint32_t permissions, int& error) {
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        // Saved first, since close and unlink may change errno.
        error = errno;
        ::close(descriptor);
        ::unlink(path);
    }
    return file;
}

// Unlike the mode given to open, these bits are not cut by the umask.
bool set_file_permissions(void*, std::FILE* file, std::uint32_t permissions) {
    return fchmod(fileno(file), static_cast<mode_t>(permissions)) == 0;
}

bool may_write(void*, const char* path) { return ::access(path, W_OK) == 0; }

bool rename_file(void*, const char* from, const char* to) { return std::rename(from, to) == 0; }

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISLNK(mode)) return FileKind::link;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
    return FileKind::other;
}

FileStatus file_status(void*, const char* path, bool follow) {
    struct stat information {};
    FileStatus status = no_file;
    // Every failure gives no_file, not only an absent path. A link whose target is gone is no_file
    // with follow and a link without it.
    if ((follow ? ::stat(path, &information) : ::lstat(path, &information)) != 0) return status;
    status.kind = kind_of(information.st_mode);
    // The mask drops the file type and keeps the access, set-ID and sticky bits.
    status.permissions = static_cast<std::uint32_t>(information.st_mode & 07777);
    status.size = static_cast<std::uint64_t>(information.st_size);
    status.identity = {static_cast<std::uint64_t>(information.st_dev), static_cast<std::uint64_t>(information.st_ino)};
    return status;
}

#endif

}  // namespace

// The members are filled by position, so this list must keep the order in which FileLayer declares
// them. The leading null reaches no function that reads it.
FileLayer system_files() {
    return FileLayer{nullptr,    open_file,   create_new_file, set_file_permissions, write_file, close_file,
                     rename_file, remove_file, make_new_directory, file_status,        may_write};
}

}  // namespace cgreel::platform
