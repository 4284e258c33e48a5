/*
 * Passes each libFuzzer input unchanged to run_input, returning its result.
 */
#include "container_reader_fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return container_reader_fuzz::run_input(data, size);
}
