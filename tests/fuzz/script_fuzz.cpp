// Fuzzes the script reader and the command loop with every command, picture
// lines and #save included, over files kept in memory: a fuzzed script
// reaches no file on the disk.
#include "script_fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return script_fuzz::run_input(data, size);
}
