// The encoding of the console texts on POSIX: what the locale's character
// set and the kind of standard output choose, and what the real binary
// writes on a terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using platform::TextEncoding;

TEST(ConsoleEncoding, ChosenByTheCharacterSetAndWhetherOutputIsATerminal) {
    struct Case {
        bool is_terminal;
        const char* charset;
        TextEncoding encoding;
    };
    constexpr TextEncoding utf8 = TextEncoding::utf8;
    constexpr TextEncoding cp932 = TextEncoding::cp932;
    const Case cases[] = {
        {false, "UTF-8", utf8},          {true, "UTF-8", utf8},
        {false, "utf-8", utf8},          {true, "utf-8", utf8},
        // the C locale, also where LANG is set but empty
        {false, "ANSI_X3.4-1968", cp932}, {true, "ANSI_X3.4-1968", utf8},
        {false, "US-ASCII", cp932},      {true, "US-ASCII", utf8},
        {false, "ISO-8859-1", cp932},    {true, "ISO-8859-1", utf8},
        {false, "EUC-JP", cp932},        {true, "EUC-JP", utf8},
        {false, "", cp932},              {true, "", utf8},
        {false, nullptr, cp932},         {true, nullptr, utf8},
        // Shift_JIS and its kin, as glibc and others spell them
        {false, "SHIFT_JIS", cp932},     {true, "SHIFT_JIS", cp932},
        {true, "Shift_JIS", cp932},      {true, "SHIFT_JISX0213", cp932},
        {true, "WINDOWS-31J", cp932},    {true, "SJIS", cp932},
        {true, "CP932", cp932},          {true, "cp932", cp932},
        // names that only begin or end like one
        {true, "SJIS-2004", utf8},       {true, "CP9320", utf8},
        {true, "UTF-8X", utf8},          {false, "UTF-16", cp932},
        {false, "UTF-8X", cp932},        {false, "UTF", cp932},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::output_encoding(c.is_terminal, c.charset), c.encoding)
            << (c.is_terminal ? "terminal, " : "pipe or file, ") << (c.charset == nullptr ? "(none)" : c.charset);
    }
}

#if !defined(_WIN32)
// 入力テキストがありません and the line of the report, in UTF-8.
const std::string utf8_no_script_report =
    "\xe5\x85\xa5\xe5\x8a\x9b\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88"
    "\xe3\x81\x8c\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"
    "\r\n : line No.0\r\n";

TEST(ConsoleEncoding, ATerminalShowsUtf8UnderTheCLocale) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ScratchDir dir;
        const ToolRun run = run_tool_on_terminal(dir.path(), {}, locale);
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(run.output, utf8_no_script_report);
    }
    // A pipe under the C locale keeps the code page 932 bytes.
    ScratchDir dir;
    EXPECT_EQ(run_tool(dir.path(), {}, "C").output, report(shown::no_script, 0));
}
#else
TEST(ConsoleEncoding, ATerminalShowsUtf8UnderTheCLocale) {
    GTEST_SKIP() << "POSIX terminals only; a Windows console window is written in UTF-16";
}
#endif

}  // namespace
}  // namespace cgreel::testing
