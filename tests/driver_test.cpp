// The program as the user meets it: report lines, exit status, pausebat.bat.
#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using namespace shown;

std::string unreadable_script_output(const std::string& path) {
    return "file open error.\r\nFILE NAME = " + path + "\r\n" + report(script_unreadable, 0);
}

// Compares the whole content, so a bare LF or a tail left from an older file fails as well as a
// missing file.
void expect_pause_file(const ScratchDir& dir) {
    EXPECT_EQ(read_text(dir / "pausebat.bat"), "pause\r\n");
}

// Whether the fault is in the command line or in the script, the expected result is the exact
// console text, status 255 and a pause file all the same.
TEST(Program, ReportsEachScriptErrorByteForByte) {
    const std::string long_path(300, 'p');
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string script;  // written as script.txt when not empty
        std::string output;
    };
    const std::vector<Case> cases = {
        {"no argument", {}, "", report(no_script, 0)},
        {"empty argument", {""}, "", report(no_script, 0)},
        {"missing script", {"missing.txt"}, "", unreadable_script_output("missing.txt")},
        {"directory as script", {"."}, "", unreadable_script_output(".")},
        // Opens, but every read fails: a read error is no script either.
        {"script that cannot be read", {"/proc/self/mem"}, "", unreadable_script_output("/proc/self/mem")},
        {"percent in the path", {"a%sb%n.txt"}, "", unreadable_script_output("a%sb%n.txt")},
        {"path of 300 bytes", {long_path}, "", unreadable_script_output(long_path)},
        {"area out of range", {"script.txt"}, "#area 0\n", report(area_range, 0)},
        {"xpos out of range", {"script.txt"}, "\n\n#xpos 51\n#area 0\n", report(offset_range, 0)},
        {"directory too long", {"script.txt"}, "#dir " + std::string(99, 'd') + "\n",
         report(path_too_long, 0)},
        {"script too large", {"script.txt"}, std::string(65535, '\n'), report(script_too_large, 0)},
        {"later arguments ignored", {"missing.txt", "script.txt"}, "#mesh_off\n",
         unreadable_script_output("missing.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder; in a shared one the pause file of an earlier case could
        // satisfy the check of a later one.
        ScratchDir dir;
        if (!c.script.empty()) write_file(dir / "script.txt", c.script);
        ToolRun run = run_tool(dir.path(), c.arguments);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.exit_status, 255);
        expect_pause_file(dir);
    }
}

// The last script, 65,534 line feeds, is one byte shorter than the 65,535 that
// ReportsEachScriptErrorByteForByte expects to be refused, so the two tests together pin the size
// limit.
TEST(Program, ASoundScriptEndsQuietlyWithStatusZero) {
    const std::string cases[] = {
        "",
        "; only a comment\r\n\r\n",
        "#dir pics\n#dirout out\n#mesh_off\n#adjust_off\n#area 50\n#xpos -50\n#ypos 50\n#area_loop\n",
        std::string(65534, '\n'),
    };
    for (const std::string& script : cases) {
        // The scripts have no names here; their sizes differ and tell them apart in a failure
        // message.
        SCOPED_TRACE(script.size());
        ScratchDir dir;
        ToolRun run = run_script_text(dir, script);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.exit_status, 0);
        expect_pause_file(dir);
    }
}

TEST(Program, OpensBackslashPathsOnPosix) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "sub");
    write_file(dir / "sub" / "script.txt", "#area 0\n");
    ToolRun run = run_tool(dir.path(), {"sub\\script.txt"});
    EXPECT_EQ(run.output, report(area_range, 0));
}

TEST(Program, AnswersHelpAndVersionWithoutAPauseFile) {
    struct Case {
        const char* argument;
        const char* begins_with;
    };
    const Case cases[] = {{"--help", "usage: cgreel"}, {"-h", "usage: cgreel"}, {"--version", "cgreel 0.1.0\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ScratchDir dir;
        ToolRun run = run_tool(dir.path(), {c.argument});
        EXPECT_EQ(run.exit_status, 0);
        // rfind with start position 0 can match only at the very front, so this tests the prefix
        // and ignores the text after it.
        EXPECT_EQ(run.output.rfind(c.begins_with, 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(dir / "pausebat.bat"));
    }
}

TEST(Program, PrintsUtf8UnderAUtf8Locale) {
    ScratchDir dir;
    // Running without arguments brings up the missing script message. Its bytes are written as
    // escapes, so the encoding of this source file has no influence on the comparison.
    ToolRun run = run_tool(dir.path(), {}, "C.UTF-8");
    EXPECT_EQ(run.output, "\xe5\x85\xa5\xe5\x8a\x9b\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88"
                          "\xe3\x81\x8c\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"
                          "\r\n : line No.0\r\n");
}

TEST(Program, OverwritesAnOldPauseFile) {
    ScratchDir dir;
    // The old content is 19 bytes and the new one 7, so a tool that wrote over the file without
    // cutting it would leave 12 old bytes behind.
    write_file(dir / "pausebat.bat", "rm -rf everything\r\n");
    run_tool(dir.path(), {});
    expect_pause_file(dir);
}

}  // namespace
}  // namespace cgreel::testing
