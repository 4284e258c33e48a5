/*
 * Checks how the bytes of a script become lines, words and numbers. load fills the one
 * script_text, fetch_line moves its next line into the one line_buffer, and take_token,
 * take_number and the other readers work on that line from its cursor onward. All tests share
 * these two objects, so each must load its own text and fetch a line before it reads. Most tests
 * run a table of cases, each starting with a new load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

// The text and line every test reads, as the run context holds them.
ScriptText script_text;
LineBuffer line_buffer;

// It returns void because ASSERT_TRUE leaves the function with a plain return; a failure ends
// load, not the test that called it. The size is passed on, so a zero byte inside the text
// survives.
void load(const std::string& text) {
    ASSERT_TRUE(load_script_bytes(script_text, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The whole line up to its zero byte, wherever the cursor stands.
std::string current_line() {
    return reinterpret_cast<const char*>(line_buffer.line_bytes);
}

// What the readers have not consumed yet.
std::string rest_of_line() {
    return reinterpret_cast<const char*>(line_buffer.line_bytes + line_buffer.line_cursor);
}

struct FetchedLine {
    std::string bytes;
    // Whether another line could be fetched once this one had been.
    bool remaining_after;
};

// Fetches a fixed number of lines instead of stopping when no text remains, so that a case can
// also show what a fetch past the end gives.
std::vector<FetchedLine> fetch_lines(const std::string& text, int count) {
    load(text);
    std::vector<FetchedLine> lines;
    for (int i = 0; i < count; ++i) {
        fetch_line(script_text, line_buffer);
        lines.push_back({current_line(), text_remaining(script_text)});
    }
    return lines;
}

struct FetchCase {
    const char* name;
    std::string text;
    // Their number also sets how many fetches the case makes.
    std::vector<FetchedLine> lines;
};

// Behind the loaded bytes stand byte 255 and the end marker. After "A\nB\n" text therefore still
// remains, and a third fetch gives byte 255 and the CR put in place of the marker. Without the
// last LF both join the line of B.
TEST(FetchLine, CutsTheTextIntoLinesAndStopsAtTheEndMarker) {
    // With LF behind them, 300 bytes come out as two lines, 253 and 47 bytes long.
    const std::string long_line(300, 'x');
    // The explicit lengths 5 and 4 keep the bytes behind a zero byte, and the literal is split
    // after \x1a because the escape would otherwise take the C as a hex digit.
    const std::vector<FetchCase> cases = {
        {"empty file", "", {{"\xff\r", false}, {"\r", false}}},
        {"LF after every line", "A\nB\n", {{"A", true}, {"B", true}, {"\xff\r", false}}},
        {"no LF after the last line", "A\nB", {{"A", true}, {"B\xff\r", false}}},
        {"CR LF keeps the CR", "A\r\nB\r\n", {{"A\r", true}, {"B\r", true}, {"\xff\r", false}}},
        {"byte 26 ends the text", std::string("A\n\x1a" "C\n", 5), {{"A", false}, {"\r", false}}},
        {"zero byte ends a line", std::string("A\0B\n", 4), {{"A", true}, {"B", true}}},
        {"CR alone ends no line", "A\rB\r", {{"A\rB\r\xff\r", false}}},
        {"300 bytes are cut at 253", long_line + "\n",
         {{std::string(253, 'x'), true}, {std::string(47, 'x'), true}, {"\xff\r", false}}},
        {"251 bytes and CR fit one line", std::string(251, 'y') + "\r\n",
         {{std::string(251, 'y') + "\r", true}, {"\xff\r", false}}},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FetchedLine> got = fetch_lines(c.text, static_cast<int>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(got[i].bytes, c.lines[i].bytes) << "line " << i;
            EXPECT_EQ(got[i].remaining_after, c.lines[i].remaining_after) << "line " << i;
        }
        // The number counts fetches, also those past the end: the empty file reaches 2. It also
        // proves that load starts the count again.
        EXPECT_EQ(current_line_number(script_text), static_cast<int>(c.lines.size()));
    }
}

// The fetched line is not without bytes: it holds byte 255 and CR, which must still read as empty.
TEST(FetchLine, AnEmptyFileGivesOneEmptyLine) {
    load("");
    fetch_line(script_text, line_buffer);
    skip_blanks(line_buffer);
    EXPECT_TRUE(line_is_empty(line_buffer));
    EXPECT_FALSE(text_remaining(script_text));
}

TEST(LoadScriptBytes, RefusesMoreThanTheTextHolds) {
    std::string biggest(max_script_bytes, 'a');
    EXPECT_TRUE(load_script_bytes(script_text, reinterpret_cast<const std::uint8_t*>(biggest.data()), biggest.size()));
    // Even the largest text needs room for the two bytes behind it.
    EXPECT_EQ(script_text.script_bytes[max_script_bytes], byte_after_text);
    EXPECT_EQ(script_text.script_bytes[max_script_bytes + 1], byte_end_marker);
    biggest.push_back('a');
    EXPECT_FALSE(load_script_bytes(script_text, reinterpret_cast<const std::uint8_t*>(biggest.data()), biggest.size()));
    // A refused load leaves nothing to fetch, although the load before it had filled the text.
    EXPECT_FALSE(text_remaining(script_text));
}

// Words of one line, read one after another with take_token.
std::vector<std::string> words_of(const std::string& line, int count) {
    load(line + "\n");
    fetch_line(script_text, line_buffer);
    std::vector<std::string> words;
    // Asking once more than the line has words gives an empty word, which lets a case check that
    // nothing follows.
    for (int i = 0; i < count; ++i) {
        char word[word_capacity];
        take_token(line_buffer, word);
        words.emplace_back(word);
    }
    return words;
}

// An = ends a word and belongs to it, so a=b gives a= and b. A double-byte letter must be skipped
// as a pair, since its second byte, 0x60 or 0x40, is a printable character by itself. Byte 127
// stops the reader for good.
TEST(TakeToken, FollowsTheWordRules) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"a=b", {"a=", "b"}},
        {"#area=50", {"#area=", "50"}},
        {"  \tpic.bmp\tprev.bmp third", {"pic.bmp", "prev.bmp", "third"}},
        {"pic.bmp\r", {"pic.bmp", ""}},
        {"ab\x82\x60" "cd", {"ab", "cd"}},             // a double-byte letter separates
        {"\x81\x40pic.bmp\x81\x40prev", {"pic.bmp", "prev"}},  // full-width spaces
        {"ab\x7f" "cd", {"ab", ""}},                   // 127 is no word byte and no blank
        {"", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(words_of(c.line, static_cast<int>(c.words.size())), c.words);
    }
}

TEST(TakeToken, CrLfAndLfGiveTheSameWords) {
    const std::string lines[] = {"#dir src", "  ; note", "pic.bmp prev.bmp", "", "#save a.dat 30 pics"};
    std::string lf;
    std::string crlf;
    for (const std::string& line : lines) {
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    auto words_of_text = [](const std::string& text) {
        load(text);
        std::vector<std::string> words;
        // Five lines and one more fetch, which reads what stands behind the last LF.
        for (int i = 0; i < 6; ++i) {
            fetch_line(script_text, line_buffer);
            words.push_back(is_comment_line(line_buffer) ? "(comment)" : "");
            // An empty word marks the end of what can be read from the line.
            for (char word[word_capacity]; take_token(line_buffer, word), word[0] != '\0';) words.emplace_back(word);
            skip_blanks(line_buffer);
            // Shows that a CR left at the end of a line counts as nothing.
            words.push_back(line_is_empty(line_buffer) ? "(end)" : "(more)");
        }
        return words;
    };
    EXPECT_EQ(words_of_text(lf), words_of_text(crlf));
}

// A word that does not fit is cut to max_word_length and reported with false, but read to its end,
// so the next call starts at next and not in the middle of the w's. The = that ends a long word is
// consumed too.
TEST(TakeToken, ConsumesAWordTooLongForItsDestination) {
    const std::string long_word(120, 'w');
    load(long_word + " next\n");
    fetch_line(script_text, line_buffer);
    char word[word_capacity];
    EXPECT_FALSE(take_token(line_buffer, word));
    EXPECT_EQ(std::string(word), std::string(max_word_length, 'w'));
    EXPECT_TRUE(take_token(line_buffer, word));
    EXPECT_EQ(std::string(word), "next");

    load(std::string(105, 'w') + "=rest\n");
    fetch_line(script_text, line_buffer);
    EXPECT_FALSE(take_token(line_buffer, word));
    EXPECT_EQ(rest_of_line(), "rest");

    load(std::string(max_word_length, 'w') + "\n");
    fetch_line(script_text, line_buffer);
    EXPECT_TRUE(take_token(line_buffer, word));
}

// One minus may come first, then one plus, so -+5 is 5, while +-5 stops before the minus with 0.
// Values stop at 2147483647 on either side of zero, and the digits beyond that are still consumed.
TEST(TakeNumber, ReadsSignsDigitsAndSaturates) {
    struct Case {
        const char* text;
        std::int32_t value;
        const char* left;
    };
    const Case cases[] = {
        {"- 5", -5, ""},
        {"-+5", 5, ""},
        {"+-5", 0, "-5"},
        {"--5", 0, "-5"},
        {"12x", 12, "x"},
        {"x", 0, "x"},
        {"", 0, ""},
        {"\r", 0, "\r"},
        {"2147483647", 2147483647, ""},
        {"2147483648", 2147483647, ""},
        {"99999999999999999999", 2147483647, ""},
        {"-99999999999999999999", -2147483647, ""},
        {"00000000000000000050", 50, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        load(std::string(c.text) + "\n");
        fetch_line(script_text, line_buffer);
        EXPECT_EQ(take_number(line_buffer), c.value);
        EXPECT_EQ(rest_of_line(), c.left);
    }
}

// A prefix is enough, so #dirout also begins with #dir and a caller must tell the two apart. The
// cursor stays at 0, so several words can be tried on one line.
TEST(LineBeginsWith, IsACaseSensitivePrefixTest) {
    struct Case {
        const char* line;
        bool begins;
    };
    const Case cases[] = {{"#dir", true}, {"#dirout x", true}, {"#directory", true},
                          {"#DIR", false}, {"#di", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        load(std::string(c.line) + "\n");
        fetch_line(script_text, line_buffer);
        EXPECT_EQ(line_begins_with(line_buffer, "#dir"), c.begins);
        EXPECT_EQ(line_buffer.line_cursor, 0);
    }
}

TEST(IsCommentLine, OnlyAMarkInFrontMakesAComment) {
    struct Case {
        const char* line;
        bool comment;
    };
    const Case cases[] = {{"  ; a note", true}, {"// note", true},     {"/* open", true},
                          {"\t;", true},        {"pic ; note", false}, {"/ x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        load(std::string(c.line) + "\n");
        fetch_line(script_text, line_buffer);
        skip_empty_lines(script_text, line_buffer);
        EXPECT_EQ(is_comment_line(line_buffer), c.comment);
    }
}

// 0x82 opens a double-byte letter, so the skipping goes in pairs. The line is 0x82, 255, CR and a
// zero at index 3; a pair that stepped over the zero would read beyond the line.
TEST(SkipBlanks, ALeadByteBeforeTheTerminatorStopsThere) {
    load("\x82");
    fetch_line(script_text, line_buffer);  // the lead byte, the byte 255 and CR
    skip_blanks(line_buffer);
    EXPECT_TRUE(line_is_empty(line_buffer));
    EXPECT_LE(line_buffer.line_cursor, 3);
}

}  // namespace
}  // namespace cgreel::script
