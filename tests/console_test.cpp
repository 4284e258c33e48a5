// The console: the encoding of its texts on POSIX (what the locale's
// character set and the kind of standard output choose, and what the real
// binary writes on a terminal), its formatting against the C library's,
// and the exit status of a run whose texts do not reach standard output.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_builder.hpp"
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

// print_format writes its pieces straight to the console; snprintf, given
// room enough, is the oracle.
template <typename... Values>
void expect_formatted_as_snprintf(const char* format, Values... values) {
    std::vector<char> expected(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)) + 1);
    std::snprintf(expected.data(), expected.size(), format, values...);
    ScratchDir dir;
    const std::string path = (dir / "console.txt").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    platform::Console console{file, TextEncoding::cp932, nullptr};
    platform::print_format(console, format, values...);
    EXPECT_TRUE(platform::finish_console(console));
    std::fclose(file);
    EXPECT_EQ(read_text(path), std::string(expected.data())) << format;
}

TEST(ConsoleFormat, WritesWhatSnprintfWrites) {
    expect_formatted_as_snprintf("%03d: new, %d bytes%s\r\n", 7, 1234, ", decodes");
    expect_formatted_as_snprintf("%03d %03d %03d %03d", 0, 999, 1000, -5);
    expect_formatted_as_snprintf("%d %d %d", 0, INT_MIN, INT_MAX);
    expect_formatted_as_snprintf("%5d|%05d|%5d|%2d", 42, -42, -42, 12345);
    expect_formatted_as_snprintf("%lu %lu", 0UL, ULONG_MAX);
    expect_formatted_as_snprintf("%u %u", 0u, UINT_MAX);
    expect_formatted_as_snprintf("magic %02X %02X %02X %02X", 0x0a, 0xff, 0, 0x58);
    expect_formatted_as_snprintf("%X %X", 0xbeefu, 0u);
    expect_formatted_as_snprintf("%d%% of %s", 50, "the frames");
    expect_formatted_as_snprintf("%s", "");
}

TEST(ConsoleFormat, ATextOfAnyLengthComesOutWhole) {
    const std::string path(3000, 'p');
    const std::string preview = std::string(2500, 'q') + "%d%s";
    expect_formatted_as_snprintf("convert %s: output %s\r\n", path.c_str(), preview.c_str());
}

#if !defined(_WIN32)
// Every kind of run, first with standard output that takes everything,
// then with one that takes nothing.
TEST(ConsoleFailure, AFullStandardOutputFailsEveryRun) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "pictures");
    write_file(dir / "pictures/a.bmp", picture_test::bmp24(128, 88, [](int x, int y) {
                   return static_cast<std::uint32_t>(x + y) % 256 * 0x010101;
               }));
    write_file(dir / "s.txt", std::string("pictures/a.bmp\n#save f.pics 30 pics\n"));
    const std::vector<std::vector<std::string>> runs = {
        {"s.txt"},
        {"-j", "2", "s.txt"},
        {"--info", "f.pics"},
        {"--unpack", "f.pics", "out"},
        {"--make-script", "pictures"},
        {"--help"},
        {"--version"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(run_tool_into(dir.path(), arguments, "/dev/null"), 0);
        EXPECT_EQ(run_tool_into(dir.path(), arguments, "/dev/full"), 255);
    }
}
#else
TEST(ConsoleFailure, AFullStandardOutputFailsEveryRun) { GTEST_SKIP() << "Windows has no device that is always full"; }
#endif

}  // namespace
}  // namespace cgreel::testing
