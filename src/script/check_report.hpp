// What a check says: every finding in words, in the form compilers use
// (SCRIPT:LINE: error: ...), and the count of errors and warnings at its end.
#pragma once

namespace cgreel::script {

struct Run;

// Checks the script at path with the run context, printing to its console;
// true when it found an error.
bool check_script(Run& run, const char* path);

}  // namespace cgreel::script
