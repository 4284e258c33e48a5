// The script read as commands, with no file looked at: script bytes in,
// each command's kind, line, words, number and what a check may tell of its
// words out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/script_parser.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

// A command as the table shows it: the fields each kind reads, and the
// notes, joined into one line of text.
std::string shown(const Command& c) {
    // The number comes from the command itself, not from a count of commands, so lines that yield
    // none still show: a picture after five empty or comment lines starts with "6 ".
    std::string text = std::to_string(c.line) + " ";
    switch (c.kind) {
    case CommandKind::picture:
        // The dots go inside the brackets, right behind the kept text, and mean the word was
        // longer than its field holds. The std::string around the first word is needed because two
        // character pointers cannot be added.
        text += "picture [" + std::string(c.first.text) + (c.first.fits ? "" : "...") + "] [" + c.second.text +
                (c.second.fits ? "" : "...") + "]";
        break;
    case CommandKind::input_dir: text += "dir [" + std::string(c.first.text) + (c.first.fits ? "" : "...") + "]"; break;
    // Unlike picture and dir, neither this kind nor save shows whether its words fitted, so a
    // table row for them can only state the kept text.
    case CommandKind::output_dir: text += "dirout [" + std::string(c.first.text) + "]"; break;
    // Value and written form are both shown because they can differ: 9999999999 reads as
    // 2147483647, and "- 5" as -5. With no number the value is 0 and the written form empty, which
    // leaves "area 0 as " with its trailing blank.
    case CommandKind::area: text += "area " + std::to_string(c.number.value) + " as " + c.number.written; break;
    case CommandKind::xpos: text += "xpos " + std::to_string(c.number.value) + " as " + c.number.written; break;
    case CommandKind::ypos: text += "ypos " + std::to_string(c.number.value) + " as " + c.number.written; break;
    case CommandKind::save:
        text += "save [" + std::string(c.first.text) + "] " + std::to_string(c.number.value) + " [" + c.format + "]";
        break;
    case CommandKind::mesh_on: text += "mesh_on"; break;
    case CommandKind::mesh_off: text += "mesh_off"; break;
    case CommandKind::adjust_on: text += "adjust_on"; break;
    case CommandKind::adjust_off: text += "adjust_off"; break;
    case CommandKind::area_loop: text += "area_loop"; break;
    }
    // Notes follow the command in this fixed order, whatever its kind, and a table row must list
    // them the same way: "#SAVE a 30 pics" ends in the unknown keyword first, then the words after
    // the preview.
    if (c.unknown_keyword) text += " unknown " + std::string(c.keyword_word) + "~" + c.nearest_keyword;
    if (c.preview_note == PreviewNote::like_comment) text += " preview like a comment";
    if (c.preview_note == PreviewNote::words_after) text += " after preview: " + std::string(c.words_after_preview);
    if (c.save_order.out_of_order) text += " meant " + std::string(c.save_order.meant);
    // Only the first cut_count entries are read. One entry can hold several pieces: a name split
    // in two shows as "cut: a .bmp".
    for (std::int32_t i = 0; i < c.cut_count; ++i) text += " cut: " + std::string(c.cut[i].words);
    return text;
}

// Loads the script from memory and collects one line of text per command, in script order.
std::vector<std::string> parsed(const std::string& script) {
    const auto text = std::make_unique<ScriptText>();
    const auto command = std::make_unique<Command>();
    LineBuffer line{};
    // An EXPECT is used since a fatal ASSERT cannot stand in a function that returns a value;
    // after a failed load the loop below still runs.
    EXPECT_TRUE(load_script_bytes(*text, reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
    std::vector<std::string> commands;
    while (read_command(*text, line, *command)) {
        // The same Command is filled again by the next read, so its text is taken now.
        commands.push_back(shown(*command));
        // Checked after the push, so a last line without a line end still counts, but nothing is
        // read beyond it.
        if (!text_remaining(*text)) break;
    }
    return commands;
}

TEST(ScriptParser, ReadsEachLineAsACommand) {
    // Parentheses matter: braces would make a string of two characters.
    const std::string w99(99, 'w');
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> commands;
    };
    // Where one keyword begins another, the longer one must win: "#dirout=x" is dirout, not dir.
    // In the byte cases a hex escape runs on over any hex digit, so the character after it must
    // not be one.
    const Case cases[] = {
        {"every keyword", "#dir in\n#dirout out\n#mesh_off\n#mesh_on\n#adjust_off\n#adjust_on\n#area_loop\n"
                          "#area 50\n#xpos -10\n#ypos +20\n#save a.pics 30 pics\n",
         {"1 dir [in]", "2 dirout [out]", "3 mesh_off", "4 mesh_on", "5 adjust_off", "6 adjust_on", "7 area_loop",
          "8 area 50 as 50", "9 xpos -10 as -10", "10 ypos 20 as +20", "11 save [a.pics] 30 [pics]"}},
        {"keywords as prefixes", "#dirout=x\n#areas 50\n#area_loopy\n#save=a 30 beta\n",
         {"1 dirout [x]", "2 area 50 as 50", "3 area_loop", "4 save [a] 30 [beta]"}},
        {"empty lines and comments pass unnumbered", "\n; a\n  // b\n/* c\n\n a.bmp\n",
         {"6 picture [a.bmp] []"}},
        // The byte the text keeps behind the file's last one is nothing the
        // user wrote.
        {"a last line without a line end", "#mesh_off\na.bmp b.bmp", {"1 mesh_off", "2 picture [a.bmp] [b.bmp]"}},
        {"a last line without a line end, with words after the preview", "a.bmp b.bmp c.bmp",
         {"1 picture [a.bmp] [b.bmp] after preview: c.bmp"}},
        {"numbers as the reader takes them", "#area\n#area x\n#area 9999999999\n#xpos - 5\n",
         {"1 area 0 as ", "2 area 0 as ", "3 area 2147483647 as 9999999999", "4 xpos -5 as - 5"}},
        {"a word of 99 characters and one longer", "#dir " + w99 + "\n#dir " + w99 + "x\n",
         {"1 dir [" + w99 + "]", "2 dir [" + w99 + "...]"}},
        {"a picture line that begins as a keyword does", "#ares 50\n#SAVE a 30 pics\n",
         {"1 picture [#ares] [50] unknown #ares~#area", "2 picture [#SAVE] [a] unknown #SAVE~#save after preview: 30 pics"}},
        {"words after the preview", "a.bmp b.bmp c.bmp\na.bmp ;note\n",
         {"1 picture [a.bmp] [b.bmp] after preview: c.bmp", "2 picture [a.bmp] [;note] preview like a comment"}},
        {"#save words out of order", "#save out.pics pics 15\n#save 15 out.pics pics\n",
         {"1 save [out.pics] 0 [pics] meant #save out.pics 15 pics",
          "2 save [15] 0 [out.pics] meant #save out.pics 15 pics"}},
        {"bytes of 128 or more cut a word", "a\x83\x41.bmp b.bmp\n#dir x\x93\xfa y\n",
         {"1 picture [a] [.bmp] after preview: b.bmp cut: a .bmp", "2 dir [x] cut: x"}},
        {"a switch reads no word after its keyword, so none is cut", "#mesh_off \x83\x41x\n", {"1 mesh_off"}},
    };
    for (const Case& c : cases) {
        // Names the row in each failure, including one raised inside parsed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.script), c.commands);
    }
}

}  // namespace
}  // namespace cgreel::script
