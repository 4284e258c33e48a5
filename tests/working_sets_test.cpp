// The working sets every command makes for itself: a run in a process that
// has run before starts from nothing the earlier run left, and a command
// without the memory for them ends with one line and status 255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.hpp"
#include "driver/program.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

namespace fs = std::filesystem;

// run_program in this process, in working_dir, as main would call it.
ToolRun run_in_this_process(const fs::path& working_dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "cgreel");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const fs::path before = fs::current_path();
    fs::current_path(working_dir);
    ::testing::internal::CaptureStdout();
    const int status = driver::run_program(static_cast<int>(arguments.size()), argv.data());
    std::fflush(stdout);
    ToolRun run{status & 0xFF, ::testing::internal::GetCapturedStdout(), {}};
    fs::current_path(before);
    return run;
}

// GoogleTest reads what it captured back in text mode, which on Windows
// takes the CR out of every CR LF; the line ends are checked elsewhere.
std::string as_captured(std::string output) {
    if (on_windows) output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return output;
}

// The first run guards the pause file it wrote. The second, whose script is
// its own folder's pausebat.bat, writes none and guards nothing: the first
// run's pause file is to it a file like any other.
TEST(WorkingSets, ASecondRunInTheProcessKnowsNothingOfTheFirst) {
    ScratchDir dir;
    fs::create_directory(dir / "first");
    fs::create_directory(dir / "second");
    write_file(dir / "first" / "s.txt", std::string(""));
    write_file(dir / "second" / "pausebat.bat", std::string("#save ../first/pausebat.bat 30 beta\n"));

    const ToolRun first = run_in_this_process(dir / "first", {"s.txt"});
    ASSERT_EQ(first.exit_status, 0) << first.output;
    ASSERT_EQ(read_text(dir / "first" / "pausebat.bat"), "pause\r\n");
    const ToolRun second = run_in_this_process(dir / "second", {"pausebat.bat"});
    const ToolRun alone = run_tool(dir / "second", {"pausebat.bat"});
    EXPECT_EQ(second.output, as_captured(alone.output));
    EXPECT_EQ(second.exit_status, alone.exit_status);
    EXPECT_EQ(alone.output.find("replace an input"), std::string::npos) << alone.output;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WORKING_SETS_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WORKING_SETS_UNDER_SANITIZER 1
#endif
#endif

#if defined(_WIN32) || defined(WORKING_SETS_UNDER_SANITIZER)
TEST(WorkingSets, ACommandWithoutTheirMemoryEndsWithOneLine) {
    GTEST_SKIP() << "needs a POSIX address-space limit on a build without a sanitizer, which reserves far more "
                    "address space than any such limit leaves";
}
#else
constexpr std::uint64_t mebibyte = 1 << 20;
constexpr std::uint64_t search_step = mebibyte / 4;
constexpr std::uint64_t largest_searched = std::uint64_t{1} << 30;
// Far less than any command's working sets.
constexpr std::uint64_t room_above_the_program = 2 * mebibyte;

bool version_runs_within(const fs::path& dir, std::uint64_t bytes) {
    const ToolRun run = run_tool_in_address_space(dir, {"--version"}, bytes);
    return run.exit_status == 0 && run.output == "cgreel " CGREEL_VERSION "\r\n";
}

// The smallest address space, to a search step, that the program runs in
// when it makes no working set; 0 when it needs more than is searched.
std::uint64_t program_address_space(const fs::path& dir) {
    if (!version_runs_within(dir, largest_searched)) return 0;
    std::uint64_t too_small = 0;
    std::uint64_t enough = largest_searched;
    while (enough - too_small > search_step) {
        const std::uint64_t middle = too_small + (enough - too_small) / 2;
        (version_runs_within(dir, middle) ? enough : too_small) = middle;
    }
    return enough;
}

TEST(WorkingSets, ACommandWithoutTheirMemoryEndsWithOneLine) {
    ScratchDir dir;
    write_file(dir / "p.bmp", picture_test::bmp24(16, 11, [](int x, int y) { return std::uint32_t(x * 9 + y * 20); }));
    write_file(dir / "s.txt", std::string("p.bmp\n#save f.pics 30 pics\n"));
    ASSERT_EQ(run_tool(dir.path(), {"s.txt"}).exit_status, 0);
    const std::uint64_t program = program_address_space(dir.path());
    ASSERT_NE(program, 0u) << "--version does not run even within " << largest_searched << " bytes";

    const std::vector<std::vector<std::string>> commands = {
        {"s.txt"}, {"-j", "8", "s.txt"}, {"--info", "f.pics"}, {"--unpack", "f.pics", "out"}};
    for (const std::vector<std::string>& arguments : commands) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = run_tool_in_address_space(dir.path(), arguments, program + room_above_the_program);
        EXPECT_EQ(run.output, "cgreel: not enough memory for this run\r\n");
        EXPECT_EQ(run.exit_status, 255);
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}
#endif

}  // namespace
}  // namespace cgreel::testing
