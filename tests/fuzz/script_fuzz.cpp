// Fuzzes the script reader and the command loop with every command, picture
// lines and #save included. The fuzz build opens plain file names only, and
// the target runs in a scratch directory of its own, so a script can reach
// no file outside it.
#include <unistd.h>

#include <cstdlib>

#include "script_fuzz_input.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char scratch[] = "/tmp/cgreel-script-fuzz-XXXXXX";
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return script_fuzz::run_input(data, size);
}
