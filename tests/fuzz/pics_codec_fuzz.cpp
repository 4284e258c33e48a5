/*
 * Hands each libFuzzer input to run_input, which aborts on inconsistency.
 */
#include "pics_codec_fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return pics_codec_fuzz::run_input(data, size);
}
