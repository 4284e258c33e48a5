#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/bmp_reader_fuzz_input.hpp"

namespace {

// Every seed and every input that once broke the reader, through the same
// steps as the fuzz target.
TEST(BmpReaderCorpus, EveryInputRunsCleanly) {
    std::filesystem::path corpus = std::filesystem::path(CGREEL_TEST_DATA).parent_path() / "fuzz/corpus/bmp_reader_fuzz";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(bmp_reader_fuzz::run_input(bytes.data(), bytes.size()), 0);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
