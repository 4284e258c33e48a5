/*
 * Carries out the tool's file work through the FileLayer table it is handed, after turning each
 * script path into a native one. An output lives in one OutputFile: open_output chooses between a
 * temporary beside the target and the target itself, write_output records failures, and
 * close_output renames or discards the temporary. close_output belongs only after an open_output
 * that returned written, because it closes output.file without testing it for null. The checks
 * that protect inputs and files of another kind stand apart; open_output does not call them, so a
 * caller has to ask first.
 */
#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace cgreel::platform {
namespace {

// What a new output asks for, as fopen does: the umask takes its part.
constexpr std::uint32_t new_file_permissions = 0666;

// Names tried for the new file beside a target before writing it directly.
constexpr int temporary_name_attempts = 16;

// Part of the temporary name, so that two processes writing the same target at once try different
// names.
unsigned long process_number() {
#if defined(_WIN32)
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Only a directory that takes no new file may have its target written in
// place: a full disk, a full inode table, a quota or too many open files
// would fail the direct write too, after it had emptied the old file.
bool directory_refuses_new_files(int error) {
#if defined(_WIN32)
    // The C runtime's access denied.
    return error == EACCES;
#else
    return error == EACCES || error == EPERM || error == EROFS;
#endif
}

// Beside the target, in the same directory, so that the rename never moves
// data between file systems. Null when none can be made, error saying why.
std::FILE* create_temporary(FileLayer& files, OutputFile& output, int& error) {
    // Starting from EEXIST lets the loop begin; afterwards only a taken name leads to another try,
    // and any other error ends it at once.
    error = EEXIST;
    for (int attempt = 0; attempt < temporary_name_attempts && error == EEXIST; ++attempt) {
        // For target a.gif in process 4711 the names are a.gif.cgreel-4711-0.tmp, then
        // a.gif.cgreel-4711-1.tmp. A 255-byte target with a ten-digit process number and a
        // two-digit attempt needs 281 of the 288 bytes.
        std::snprintf(output.temporary, sizeof output.temporary, "%s.cgreel-%lu-%d.tmp", output.target,
                      process_number(), attempt);
        std::FILE* file = files.create_new(files.context, output.temporary, new_file_permissions, error);
        if (file != nullptr) return file;
    }
    output.temporary[0] = '\0';
    return nullptr;
}

// The file must be closed by now, since Windows does not normally remove an open one. A failed
// removal goes unreported.
void discard_temporary(FileLayer& files, OutputFile& output) {
    files.remove(files.context, output.temporary);
    output.temporary[0] = '\0';
}

WriteResult open_in_place(FileLayer& files, OutputFile& output) {
    // Mode "wb" empties an existing file on opening, so here the old content is gone even if a
    // later write fails.
    output.file = files.open(files.context, output.target, "wb");
    return output.file != nullptr ? WriteResult::written : WriteResult::cannot_open;
}

// What the file that path names begins with, up to capacity bytes; 0 when
// it cannot be read.
std::size_t read_start(FileLayer& files, const char* native, std::uint8_t* start, std::size_t capacity) {
    std::FILE* file = files.open(files.context, native, "rb");
    if (file == nullptr) return 0;
    const std::size_t read = std::fread(start, 1, capacity, file);
    files.close(files.context, file);
    return read;
}

// Everything before the last name of path, separators after it aside
// ("out/" names out). A separator that is all there is of the folder stays:
// "/x" lies in "/", "C:\x" in "C:\".
void take_parent(const char* path, char (&parent)[native_path_capacity]) {
    // Three passes: "a/b//c/" loses its last separator, then the name c, then the separators
    // before it, leaving "a/b". A bare "c" leaves an empty parent.
    std::size_t end = std::strlen(path);
    while (end > 0 && is_path_separator(path[end - 1])) --end;
    while (end > 0 && !is_path_separator(path[end - 1])) --end;
    while (end > 1 && is_path_separator(path[end - 1]) && path[end - 2] != ':') --end;
    end = std::min(end, native_path_capacity - 1);
    std::memcpy(parent, path, end);
    parent[end] = '\0';
}

bool begins_with_a_mark(const std::uint8_t* start, std::size_t length, const OutputKind& kind) {
    // A mark longer than the bytes read cannot match, so may_replace, which reads at most
    // max_mark_bytes, never recognises a longer one.
    for (const std::string_view mark : kind.marks) {
        if (mark.size() <= length && std::memcmp(start, mark.data(), mark.size()) == 0) return true;
    }
    return false;
}

}  // namespace

bool to_native_path(const char* path, char (&native)[native_path_capacity]) {
    std::size_t length = std::strlen(path);
    if (length >= native_path_capacity) return false;
    // Running to i == length copies the terminator as well; a path of 255 bytes fills native
    // exactly.
    for (std::size_t i = 0; i <= length; ++i) {
#if defined(_WIN32)
        native[i] = path[i];
#else
        native[i] = path[i] == '\\' ? '/' : path[i];
#endif
    }
    return true;
}

std::FILE* open_for_reading(FileLayer& files, const char* path, FileStatus& status) {
    status = no_file;
    char native[native_path_capacity];
    if (!to_native_path(path, native)) return nullptr;
    std::FILE* file = files.open(files.context, native, "rb");
    if (file == nullptr) return nullptr;
    status = files.status(files.context, native, true);
    // On POSIX fopen can open a directory for reading and only the reads fail, so the kind is
    // checked here. status keeps saying directory although null is returned.
    if (status.kind == FileKind::directory) {
        files.close(files.context, file);
        return nullptr;
    }
    return file;
}

FileStatus status_of(FileLayer& files, const char* path) {
    char native[native_path_capacity];
    if (!to_native_path(path, native)) return no_file;
    return files.status(files.context, native, true);
}

WriteResult open_output(FileLayer& files, const char* path, OutputFile& output) {
    output.file = nullptr;
    output.replaces_at_end = false;
    output.failed = false;
    output.temporary[0] = '\0';
    if (!to_native_path(path, output.target)) return WriteResult::cannot_open;
    // Links are not followed here: a rename would replace the link itself, so a link has to be
    // seen as one and written through.
    const FileStatus target = files.status(files.context, output.target, false);
    if (target.kind != FileKind::missing && target.kind != FileKind::regular) return open_in_place(files, output);
    int error = 0;
    output.file = create_temporary(files, output, error);
    if (output.file == nullptr) {
        return directory_refuses_new_files(error) ? open_in_place(files, output) : WriteResult::cannot_open;
    }
    // The temporary was made with the default bits, so without this a target of mode 0600 could
    // come out readable by others after the rename.
    if (target.kind == FileKind::regular && !files.set_permissions(files.context, output.file, target.permissions)) {
        files.close(files.context, output.file);
        output.file = nullptr;
        discard_temporary(files, output);
        return WriteResult::cannot_open;
    }
    // Set only once the temporary is ready, because close_output renames or removes it on this
    // flag alone.
    output.replaces_at_end = true;
    return WriteResult::written;
}

bool may_replace(FileLayer& files, const char* path, const OutputKind& kind) {
    char native[native_path_capacity];
    // A path too long to open harms nothing: open_output refuses it as well.
    if (!to_native_path(path, native)) return true;
    const FileStatus target = files.status(files.context, native, true);
    if (target.kind != FileKind::regular || target.size == 0) return true;
    if (target.size < kind.min_bytes || target.size > kind.max_bytes) return false;
    std::uint8_t start[max_mark_bytes];
    // The read fills start before the comparison begins. An unreadable file yields 0 bytes,
    // matches no non-empty mark and so is not replaced.
    return begins_with_a_mark(start, read_start(files, native, start, sizeof start), kind);
}

void write_output(FileLayer& files, OutputFile& output, const void* bytes, std::size_t count) {
    // Once set, failed stays set, so a later write that succeeds cannot hide an earlier short one.
    if (count > 0 && files.write(files.context, output.file, bytes, count) != count) output.failed = true;
}

WriteResult close_output(FileLayer& files, OutputFile& output) {
    // Closing comes before the rename because it flushes: buffered bytes may meet a full disk only
    // now, and the old target must still be there then.
    const bool closed = files.close(files.context, output.file);
    output.file = nullptr;
    bool sound = closed && !output.failed;
    if (output.replaces_at_end) {
        // Skipped after any failure; a rename that itself fails also leads to the temporary being
        // discarded.
        sound = sound && files.rename(files.context, output.temporary, output.target);
        if (!sound) discard_temporary(files, output);
    }
    return sound ? WriteResult::written : WriteResult::write_failed;
}

WriteResult write_whole_file(FileLayer& files, const char* path, const void* bytes, std::size_t count) {
    OutputFile output;
    const WriteResult opened = open_output(files, path, output);
    if (opened != WriteResult::written) return opened;
    write_output(files, output, bytes, count);
    return close_output(files, output);
}

bool make_directory(FileLayer& files, const char* path) {
    char native[native_path_capacity];
    if (!to_native_path(path, native)) return false;
    if (files.status(files.context, native, true).kind == FileKind::directory) return true;
    return files.make_directory(files.context, native) &&
           files.status(files.context, native, true).kind == FileKind::directory;
}

DirectoryFault directory_fault(FileLayer& files, const char* path, char (&parent)[native_path_capacity]) {
    // Filled before any return, so the caller can name the folder whichever fault comes back.
    take_parent(path, parent);
    char native[native_path_capacity];
    if (!to_native_path(path, native)) return DirectoryFault::unknown;
    // Looking at the link itself makes a dangling one count as a taken name.
    if (files.status(files.context, native, false).kind != FileKind::missing) return DirectoryFault::name_taken;
    char folder[native_path_capacity];
    if (!to_native_path(parent[0] != '\0' ? parent : ".", folder)) return DirectoryFault::unknown;
    const FileKind kind = files.status(files.context, folder, true).kind;
    if (kind == FileKind::missing) return DirectoryFault::parent_missing;
    if (kind != FileKind::directory) return DirectoryFault::parent_not_a_folder;
    if (!files.may_write(files.context, folder)) return DirectoryFault::parent_not_writable;
    return DirectoryFault::unknown;
}

void remember_input(InputFiles& inputs, const FileIdentity& identity) {
    if (inputs.count >= max_input_files) return;
    for (int i = 0; i < inputs.count; ++i) {
        // A file read repeatedly takes one slot.
        if (inputs.identities[i] == identity) return;
    }
    inputs.identities[inputs.count++] = identity;
}

void guard_file(InputFiles& inputs, const FileIdentity& identity) {
    // There is one guarded slot; a second call replaces the first file.
    inputs.guards_file = true;
    inputs.guarded = identity;
}

bool would_replace_input(FileLayer& files, const InputFiles& inputs, const char* path) {
    const FileStatus status = status_of(files, path);
    if (status.kind == FileKind::missing) return false;
    // guards_file is tested first because guarded holds no value until guard_file sets it.
    if (inputs.guards_file && inputs.guarded == status.identity) return true;
    for (int i = 0; i < inputs.count; ++i) {
        if (inputs.identities[i] == status.identity) return true;
    }
    return false;
}

}  // namespace cgreel::platform
