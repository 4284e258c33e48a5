#include "script/output_rules.hpp"

#include <cstring>

#include "container/output_policy.hpp"
#include "picture/preview_writer.hpp"

namespace cgreel::script {
namespace {

constexpr const char* current_folder = ".";

// Everything before the last separator; the separator stays where it is all
// there is of the folder ("\x" lies in "\", "C:\x" in "C:\").
void take_folder(const char* path, char (&folder)[word_capacity]) {
    std::size_t cut = 0;
    bool separated = false;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (is_path_separator(path[i])) {
            cut = i;
            separated = true;
        }
    }
    std::size_t length = 0;
    if (separated) length = cut == 0 || path[cut - 1] == ':' ? cut + 1 : cut;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
}

bool may_write(platform::FileLayer& files, const char* path) {
    char native[platform::native_path_capacity];
    return platform::to_native_path(path, native) && files.may_write(files.context, native);
}

}  // namespace

// No output replaces a file the run reads, and then none replaces a file
// of another kind than its own.
OutputRefusal container_refusal(platform::FileLayer& files, const platform::InputFiles& inputs, const char* path) {
    if (platform::would_replace_input(files, inputs, path)) return OutputRefusal::replaces_input;
    if (!container::container_may_replace(files, path)) return OutputRefusal::replaces_other_kind;
    return OutputRefusal::none;
}

OutputRefusal preview_refusal(platform::FileLayer& files, const platform::InputFiles& inputs, const char* path) {
    if (platform::would_replace_input(files, inputs, path)) return OutputRefusal::replaces_input;
    if (!picture::preview_may_replace(files, path)) return OutputRefusal::replaces_other_kind;
    return OutputRefusal::none;
}

// An output that cannot go into its folder is still written when the file
// it replaces can be written in place.
OutputPlace output_place(platform::FileLayer& files, const char* path, char (&folder)[word_capacity]) {
    const platform::FileStatus target = platform::status_of(files, path);
    if (target.kind == platform::FileKind::directory) return OutputPlace::path_is_a_folder;
    take_folder(path, folder);
    if (folder[0] != '\0') {
        const platform::FileKind kind = platform::status_of(files, folder).kind;
        if (kind == platform::FileKind::missing) return OutputPlace::folder_missing;
        if (kind != platform::FileKind::directory) return OutputPlace::folder_is_a_file;
    }
    if (may_write(files, folder[0] != '\0' ? folder : current_folder)) return OutputPlace::fits;
    if (target.kind != platform::FileKind::missing && may_write(files, path)) return OutputPlace::fits;
    return OutputPlace::folder_unwritable;
}

}  // namespace cgreel::script
