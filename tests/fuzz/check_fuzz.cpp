// Fuzzes the check of a script: every command, picture lines and #save read
// as a run reads them, over files kept in memory that no check may write.
#include "check_fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return check_fuzz::run_input(data, size);
}
