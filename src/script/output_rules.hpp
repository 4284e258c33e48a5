// What becomes of an output before it is written: the rules by which a run
// refuses to write it, which a check applies in the same way, and whether
// the place it goes to takes it, which a run finds out only by writing.
#pragma once

#include "common/limits.hpp"
#include "platform/files.hpp"

namespace cgreel::script {

// Why a run does not write an output; none when it does.
enum class OutputRefusal {
    none,
    replaces_input,       // the script, a picture, or the pause file of the run
    replaces_other_kind,  // a file that is not empty and not an output of the same kind
};

OutputRefusal container_refusal(platform::FileLayer& files, const platform::InputFiles& inputs, const char* path);
OutputRefusal preview_refusal(platform::FileLayer& files, const platform::InputFiles& inputs, const char* path);

enum class OutputPlace {
    fits,
    path_is_a_folder,
    folder_missing,
    folder_is_a_file,
    folder_unwritable,
};

// Whether a file can be written at path, spelt as scripts spell paths;
// folder is the folder it would go into, empty for the current one.
OutputPlace output_place(platform::FileLayer& files, const char* path, char (&folder)[word_capacity]);

}  // namespace cgreel::script
