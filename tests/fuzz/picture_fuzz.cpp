// Fuzzes the picture reader from memory: every BMP header size, depth,
// compression and row order, PNG and JPEG, and the resampler and quantiser
// behind it.
#include "picture_fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return picture_fuzz::run_input(data, size);
}
