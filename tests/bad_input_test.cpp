// Bad input as the user meets it: every class ends with its message, the
// right line number and status, and touches no file it was not asked to.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "picture_bmp_builder.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using namespace shown;

using picture_test::BmpFields;
using picture_test::bmp_bytes;

// The grey palette of an 8-bit RLE picture of the given size and stream.
Bytes rle8(std::int32_t width, std::int32_t height, const Bytes& stream) {
    // Entry i is (i, i, i) and all 256 entries are filled, so whatever byte a broken stream uses
    // as an index, it names an entry that exists.
    std::vector<picture_test::Rgb> grey(256);
    for (int i = 0; i < 256; ++i) grey[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    // Compression 1 is RLE8 in the BMP format. The stream goes in as given, unchecked against
    // width and height, so a case can promise more or fewer pixels than the picture has.
    return bmp_bytes({.width = width, .height = height, .bits = 8, .compression = 1, .palette = grey,
                      .pixel_data = stream});
}

// Twelve bytes is a multiple of four, so these rows need no padding. The parentheses matter:
// braces would make a vector of the two bytes 36 and 0x80.
const Bytes rows24(36, 0x80);  // 4 x 3 pixels, 12 bytes a row

// A 4 x 3 24-bit picture with the given fields changed.
template <typename Change>
Bytes picture_with(Change change) {
    // Starts from a picture that loads, so a case differs from it just by what its change sets.
    // Nothing is adapted afterwards: a case that sets the width to 2049 still carries these 36
    // bytes of rows.
    BmpFields f{.width = 4, .height = 3, .bits = 24, .pixel_data = rows24};
    change(f);
    return bmp_bytes(f);
}

// The two literals join without a gap, so the expected text begins "convert p.bmpp.bmp": the name
// is printed twice before the message. The 99-character picture word below expects the same
// doubling.
std::string refused(const std::string& message, int line) {
    return "convert p.bmp" "p.bmp\r\n" + message + "\r\n" + report(bmp_unreadable, line);
}

// Expected once for each picture line that loads without a preview, and for a repeated picture as
// well.
const std::string loaded = "convert p.bmp: ready\r\n";

// The cases fill this by position, so a new field belongs at the end with a default, as
// output_is_prefix has; anywhere else it would shift the values of every row.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string script;                     // written as s.txt
    std::map<std::string, Bytes> files;     // further input files
    std::string output;
    int status;
    // A permission, not a demand: a name listed here may be missing after the run without failing
    // the case.
    std::vector<std::string> outputs;       // files the script may create or change
    bool output_is_prefix = false;          // the output only begins with the text shown
};

std::vector<Case> bad_inputs() {
    // 99 characters is the longest word accepted here as a picture, a save name or a format, and
    // 100 the first length beyond it. #dir is tighter: 98 passes and 99 is refused.
    const std::string w99(99, 'w');
    const std::string w100(100, 'w');
    const std::string w300(300, 'w');
    // The number given to report is 0 where the script itself, a setting or a #save is refused,
    // and the script line where a picture line fails. Texts printed before the refusal belong to
    // the expected output: the 20-digit speed is first shown as 2147483647, the largest 32-bit
    // int, and then refused for its range.
    std::vector<Case> cases = {
        {"missing script", {"nothing.txt"}, "", {},
         "file open error.\r\nFILE NAME = nothing.txt\r\n" + report(script_unreadable, 0), 255, {}},
        {"empty path", {""}, "", {}, report(no_script, 0), 255, {}},
        {"directory as script", {"sub"}, "", {},
         "file open error.\r\nFILE NAME = sub\r\n" + report(script_unreadable, 0), 255, {}},
        {"script of 65,535 bytes", {"s.txt"}, std::string(65535, ' '), {}, report(script_too_large, 0), 255, {}},
        {"script of 65,534 bytes", {"s.txt"}, std::string(65533, ' ') + "\n", {}, "", 0, {}},
        {"binary garbage", {"s.txt"}, std::string("\x01\xff\x80#\x1b[2J\x7f\x00\x90\x93", 10), {},
         "convert #: output [2J#\r\n : file open error.\r\n" + report(bmp_unreadable, 1), 255, {}},
        {"line of 10,000 bytes", {"s.txt"}, std::string(10000, 'x') + "\n", {}, report(path_too_long, 1), 255, {}},
        {"20-digit area", {"s.txt"}, "#area 00000000000000000050\n#area 99999999999999999999\n", {},
         report(area_range, 0), 255, {}},
        {"20-digit speed", {"s.txt"}, "#save o.bin 99999999999999999999 pics\n", {},
         "save file:o.bin\r\nspeed = 2147483647\r\nformat= pics\r\n" + report(speed_range, 0), 255, {}},
        {"area 0", {"s.txt"}, "#area 0\n", {}, report(area_range, 0), 255, {}},
        {"area 101", {"s.txt"}, "#area 101\n", {}, report(area_range, 0), 255, {}},
        {"xpos -51", {"s.txt"}, "#xpos -51\n", {}, report(offset_range, 0), 255, {}},
        {"ypos 51", {"s.txt"}, "#ypos 51\n", {}, report(offset_range, 0), 255, {}},
        {"speed 121", {"s.txt"}, "#save o.bin 121 beta\n", {},
         "save file:o.bin\r\nspeed = 121\r\nformat= beta\r\n" + report(speed_range, 0), 255, {}},
        {"format betas", {"s.txt"}, "#save o.bin 30 betas\n", {},
         "save file:o.bin\r\nspeed = 30\r\nformat= betas\r\n" + report(format_word, 0), 255, {}},
        // Words of 99, 100 and 300 characters wherever a word is read.
        {"#dir of 98 and 99", {"s.txt"}, "#dir " + std::string(98, 'd') + "\n#dir " + w99 + "\n", {},
         report(path_too_long, 0), 255, {}},
        {"#dirout of 100", {"s.txt"}, "#dirout " + w100 + "\n", {}, report(path_too_long, 0), 255, {}},
        {"#dir of 300", {"s.txt"}, "#dir " + w300 + "\n", {}, report(path_too_long, 0), 255, {}},
        {"keyword words of 100", {"s.txt"},
         "#area" + w100 + " 50\n#dir" + w100 + " x\n#save" + w100 + " o.bin 30 beta\n", {},
         "save file:o.bin\r\nspeed = 30\r\nformat= beta\r\n", 0, {"o.bin"}},
        {"picture word of 99", {"s.txt"}, w99 + "\n", {},
         "convert " + w99 + w99 + "\r\n : file open error.\r\n" + report(bmp_unreadable, 1), 255, {}},
        {"picture word of 100", {"s.txt"}, w100 + "\n", {}, report(path_too_long, 1), 255, {}},
        {"preview word of 300", {"s.txt"}, "p.bmp " + w300 + "\n", {{"p.bmp", picture_with([](BmpFields&) {})}},
         report(path_too_long, 1), 255, {}},
        {"save name of 99", {"s.txt"}, "#save " + w99 + " 30 beta\n", {},
         "save file:" + w99 + "\r\nspeed = 30\r\nformat= beta\r\n", 0, {w99}},
        {"save name of 300", {"s.txt"}, "#save " + w300 + " 30 beta\n", {}, report(path_too_long, 0), 255, {}},
        {"format word of 100", {"s.txt"}, "#save o.bin 30 " + w100 + "\n", {},
         "save file:o.bin\r\nspeed = 30\r\nformat= " + w99 + "\r\n" + report(format_word, 0), 255, {}},
        // A first word that is empty (byte 127 is neither a blank nor a word
        // byte) must not match the empty path slot of a duplicate frame.
        {"line without a readable word", {"s.txt"}, "p.bmp\np.bmp\n\x7fx\n#save o.pics 30 pics\n",
         {{"p.bmp", picture_with([](BmpFields&) {})}},
         loaded + loaded + "convert \r\n : file open error.\r\n" + report(bmp_unreadable, 3), 255, {}},
        // Files the run writes.
        {"preview into a missing directory", {"s.txt"}, "p.bmp nodir\\q.bmp\n", {{"p.bmp", picture_with([](BmpFields&) {})}},
         "convert p.bmp: output nodir\\q.bmp\r\n\r\nnodir\\q.bmp\r\n : file open error.\r\n\r\n: ready\r\n", 0, {}},
        {"container into a missing directory", {"s.txt"}, "#save nodir\\o.bin 30 beta\n", {},
         "save file:nodir\\o.bin\r\nspeed = 30\r\nformat= beta\r\nfile open error.\r\n" + report("", 0), 255, {}},
        {"container into a directory name", {"s.txt"}, "#save sub 30 pics\n", {},
         "save file:sub\r\nspeed = 30\r\nformat= pics\r\nfile open error.\r\n" + report("", 0), 255, {}},
        {"container onto a full disk", {"s.txt"}, "#save /dev/full 30 pics\n", {},
         "save file:/dev/full\r\nspeed = 30\r\nformat= pics\r\nfile write error.\r\n" + report("", 0), 255, {}},
    };
    // The last row needs Linux's /dev/full, which opens normally but fails each write for lack of
    // space. That is why it expects "file write error." where the rows before it expect "file open
    // error."
    return cases;
}

// Holds no script or arguments, because the test that uses it gives every picture the same ones.
struct BmpCase {
    const char* name;
    Bytes file;
    std::string output;
    // Also selects how the output is compared: 0 means the picture loads and the run goes on to
    // save, any other value that the output ends with the refusal.
    int status;
};

std::vector<BmpCase> bad_pictures() {
    // Read as RLE8: a jump by 200 columns and 200 rows, a run of one pixel of index 7, then a
    // literal block that promises five indices but has one byte left.
    const Bytes garbage_rle = {0, 2, 200, 200, 1, 7, 0, 5, 1};
    // The size cases sit on arithmetic edges: 65536 x 65536 is 2^32, which wraps to 0 in 32 bits;
    // -2,147,483,648 has no positive counterpart in an int; 2049 x 1024 is 2,098,176 pixels, 1,024
    // more than 2048 x 1024. The streams overrun a 4 x 3 picture, for instance by a run of 200
    // pixels in a row of four.
    return {
        {"short header", Bytes{'B', 'M', 0, 0, 0, 0}, refused(unsupported_bmp, 1), 255},
        {"wrong signature", picture_with([](BmpFields& f) { f.signature[0] = 'M'; f.signature[1] = 'B'; }),
         refused(unsupported_bmp, 1), 255},
        {"header size 12", picture_with([](BmpFields& f) { f.info_size = 12; }), refused(unsupported_bmp, 1), 255},
        {"width 0", picture_with([](BmpFields& f) { f.width = 0; }), refused(unsupported_bmp, 1), 255},
        {"negative width", picture_with([](BmpFields& f) { f.width = -4; }), refused(unsupported_bmp, 1), 255},
        {"height 0", picture_with([](BmpFields& f) { f.height = 0; }), refused(unsupported_bmp, 1), 255},
        {"negative height loads top-down", picture_with([](BmpFields& f) { f.height = -3; }), loaded, 0},
        {"height -2,147,483,648", picture_with([](BmpFields& f) { f.height = INT_MIN; }),
         refused(picture_too_large, 1), 255},
        {"width x height past 32 bits", picture_with([](BmpFields& f) { f.width = 65536; f.height = 65536; }),
         refused(picture_too_large, 1), 255},
        {"2049 x 1024", picture_with([](BmpFields& f) { f.width = 2049; f.height = 1024; }),
         refused(picture_too_large, 1), 255},
        {"1 bit", picture_with([](BmpFields& f) { f.bits = 1; }), refused(unsupported_depth, 1), 255},
        {"16 bits", picture_with([](BmpFields& f) { f.bits = 16; }), refused(unsupported_depth, 1), 255},
        {"32 bits", picture_with([](BmpFields& f) { f.bits = 32; }), refused(unsupported_depth, 1), 255},
        {"bit fields", picture_with([](BmpFields& f) { f.compression = 3; }), refused(unsupported_bmp, 1), 255},
        {"RLE8 in 24 bits", picture_with([](BmpFields& f) { f.compression = 1; }), refused(unsupported_bmp, 1), 255},
        {"RLE8 top-down", rle8(4, -3, {2, 1, 0, 1}), refused(unsupported_bmp, 1), 255},
        {"palette offset far beyond the file",
         picture_with([](BmpFields& f) { f.bits = 8; f.data_offset = 0x7ffffff0; f.pixel_data = Bytes(12, 1); }),
         loaded, 0},
        {"palette offset of 4 GB",
         picture_with([](BmpFields& f) { f.bits = 4; f.data_offset = 0xffffffff; f.pixel_data = Bytes(12, 1); }),
         loaded, 0},
        {"RLE run past the row end", rle8(4, 3, {200, 9, 0, 0, 9, 9, 0, 1}), loaded, 0},
        {"RLE literal past the row end", rle8(4, 3, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1}), loaded, 0},
        {"RLE past the last row", rle8(4, 3, {0, 0, 0, 0, 0, 0, 0, 0, 4, 9, 0, 2, 0, 9, 4, 9}), loaded, 0},
        {"RLE delta far away", rle8(4, 3, {0, 2, 255, 255, 4, 9, 0, 1}), loaded, 0},
        {"RLE cut short", rle8(4, 3, garbage_rle), loaded, 0},
        {"RLE4 cut short",
         picture_with([](BmpFields& f) {
             // Four bits with compression 2 is RLE4, and the 16 palette entries cover each value
             // four bits can hold.
             f.bits = 4;
             f.compression = 2;
             f.palette.assign(16, {7, 7, 7});
             // The pair 6, 0x12 is a run of six pixels alternating between indices 1 and 2, two
             // more than the row has. Then 0, 9 announces nine literal indices, which take five
             // bytes, and a single byte follows.
             f.pixel_data = {6, 0x12, 0, 9, 1};
         }),
         loaded, 0},
        {"rows cut short", picture_with([](BmpFields& f) { f.pixel_data.resize(7); }), loaded, 0},
    };
}

using Snapshot = std::map<std::string, Bytes>;

// Keeps whole contents, not sizes or times, so a file rewritten at the same length still shows up
// as changed.
Snapshot snapshot(const ScratchDir& dir) {
    Snapshot files;
    for (const std::string& name : list_files(dir.path())) files[name] = read_file(dir / name);
    return files;
}

// Every file that changed or appeared is pausebat.bat or one the script named.
void expect_only_outputs_touched(const Snapshot& before, const Snapshot& after,
                                 const std::vector<std::string>& outputs) {
    for (const auto& [name, bytes] : after) {
        // run_case expects this file after every run and checks its text itself, so it needs no
        // place in the outputs of a case.
        if (name == "pausebat.bat") continue;
        bool allowed = std::find(outputs.begin(), outputs.end(), name) != outputs.end();
        auto old = before.find(name);
        if (old == before.end()) {
            EXPECT_TRUE(allowed) << "created " << name;
        } else if (old->second != bytes) {
            // Compared by content: a file written again with the same bytes passes unnoticed.
            EXPECT_TRUE(allowed) << "changed " << name;
        }
    }
    // The loop above walks the files found afterwards and so cannot see a deleted one. Being
    // listed in outputs does not excuse a removal.
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << "removed " << name;
}

void run_case(const Case& c) {
    ScratchDir dir;
    // Serves the cases that name a directory as the script or as the container. It holds a file,
    // so it is not empty.
    std::filesystem::create_directory(dir / "sub");
    write_file(dir / "sub" / "keep.txt", std::string("keep"));
    // A case with an empty script gets no s.txt at all, so a script that is present but empty
    // cannot be expressed this way.
    if (!c.script.empty()) write_file(dir / "s.txt", c.script);
    for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
    // Has to come after the last input is written and before the tool starts; otherwise the inputs
    // themselves would count as files the run created.
    Snapshot before = snapshot(dir);
    ToolRun run = run_tool(dir.path(), c.arguments);
    if (c.output_is_prefix) {
        // substr cuts at the end of the string, so output shorter than the expected text gives a
        // failed comparison and not an exception.
        EXPECT_EQ(run.output.substr(0, c.output.size()), c.output);
    } else {
        EXPECT_EQ(run.output, c.output);
    }
    EXPECT_EQ(run.exit_status, c.status);
    // Expected after refused runs too, even when no script was given.
    EXPECT_EQ(read_text(dir / "pausebat.bat"), "pause\r\n");
    expect_only_outputs_touched(before, snapshot(dir), c.outputs);
}

TEST(BadInput, EndsWithItsMessageAndTouchesNothingElse) {
    // Each case runs in a scratch folder of its own, and the expectations do not abort, so one
    // failing row leaves the others running under their own trace names.
    for (const Case& c : bad_inputs()) {
        SCOPED_TRACE(c.name);
        run_case(c);
    }
}

TEST(BadInput, MalformedPicturesAreRefusedOrReadSafely) {
    for (const BmpCase& c : bad_pictures()) {
        SCOPED_TRACE(c.name);
        // A picture that loads goes on to the #save, whose output continues with a size after
        // "press_size = ", so just the beginning is compared. A refused picture must match to the
        // last byte. Both may leave o.bin.
        run_case({c.name, {"s.txt"}, "p.bmp\n#save o.bin 30 pics\n", {{"p.bmp", c.file}},
                  c.status == 0 ? c.output + "save file:o.bin\r\nspeed = 30\r\nformat= pics\r\n"
                                             "No.001:press_size = "
                                : c.output,
                  c.status, {"o.bin"}, c.status == 0});
    }
}

TEST(BadInput, AFiveHundredFirstFrameIsRefused) {
    std::string script;
    // One more line than the 500 frames allowed. All name the same picture, so repeats are shown
    // to count towards the limit.
    for (int i = 0; i < 501; ++i) script += "p.bmp\n";
    std::string output;
    for (int i = 0; i < 500; ++i) output += loaded;
    // The 500 accepted lines each print their text before the refusal, which carries 0 and not
    // 501.
    run_case({"501 frames", {"s.txt"}, script, {{"p.bmp", picture_with([](BmpFields&) {})}}, output + report(too_many_frames, 0),
              255, {}});
}

}  // namespace
}  // namespace cgreel::testing
