#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/container_reader_fuzz_input.hpp"
#include "fuzz/pics_codec_fuzz_input.hpp"
#include "fuzz/picture_fuzz_input.hpp"
// The script target keeps its files in glibc's cookie streams, which
// Windows does not have.
#if !defined(_WIN32)
#include "fuzz/check_fuzz_input.hpp"
#include "fuzz/script_fuzz_input.hpp"
#endif

namespace {

using RunInput = int (*)(const std::uint8_t* data, std::size_t size);

// Every seed and every input that once broke a fuzz target, through the same
// steps as the target; a broken invariant aborts the test.
void replay_corpus(const std::string& target, RunInput run_input) {
    const std::filesystem::path corpus =
        std::filesystem::path(CGREEL_TEST_DATA).parent_path() / "fuzz/corpus" / target;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(run_input(bytes.data(), bytes.size()), 0);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST(FuzzCorpus, PictureReaderInputsRunCleanly) { replay_corpus("picture_fuzz", picture_fuzz::run_input); }

TEST(FuzzCorpus, ContainerReaderInputsRunCleanly) {
    replay_corpus("container_reader_fuzz", container_reader_fuzz::run_input);
}

TEST(FuzzCorpus, PicsCodecInputsRunCleanly) { replay_corpus("pics_codec_fuzz", pics_codec_fuzz::run_input); }

#if !defined(_WIN32)
TEST(FuzzCorpus, ScriptInputsRunCleanly) { replay_corpus("script_fuzz", script_fuzz::run_input); }

// The check target starts from the script target's seeds.
TEST(FuzzCorpus, ScriptInputsCheckCleanly) { replay_corpus("script_fuzz", check_fuzz::run_input); }
#else
TEST(FuzzCorpus, ScriptInputsRunCleanly) {
    GTEST_SKIP() << "the in-memory files of the script target are glibc cookie streams (fopencookie)";
}

TEST(FuzzCorpus, ScriptInputsCheckCleanly) {
    GTEST_SKIP() << "the in-memory files of the check target are glibc cookie streams (fopencookie)";
}
#endif

}  // namespace
