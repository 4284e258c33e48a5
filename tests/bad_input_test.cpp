// Bad input as the user meets it: every class ends with its message, the
// right line number and status, and touches no file it was not asked to.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using namespace shown;

struct BmpFields {
    std::int32_t width = 4;
    std::int32_t height = 3;
    std::uint16_t depth = 24;
    std::uint32_t compression = 0;
    std::uint32_t header_size = 40;
    std::int64_t pixel_offset = -1;  // -1: right after header and palette
    int palette_entries = 0;
    char signature[3] = "BM";
};

void put(Bytes& file, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A BMP of the given header fields, palette entries of grey, and pixels.
Bytes bmp(const BmpFields& f, const Bytes& pixels) {
    // A header size below 40 still needs the 54 bytes that hold the fields.
    std::size_t header = std::max<std::size_t>(14 + f.header_size, 54);
    Bytes file(header + 4 * static_cast<std::size_t>(f.palette_entries), 0);
    file[0] = static_cast<std::uint8_t>(f.signature[0]);
    file[1] = static_cast<std::uint8_t>(f.signature[1]);
    std::uint32_t offset = f.pixel_offset >= 0 ? static_cast<std::uint32_t>(f.pixel_offset)
                                               : static_cast<std::uint32_t>(file.size());
    put(file, 2, static_cast<std::uint32_t>(file.size() + pixels.size()), 4);
    put(file, 10, offset, 4);
    put(file, 14, f.header_size, 4);
    put(file, 18, static_cast<std::uint32_t>(f.width), 4);
    put(file, 22, static_cast<std::uint32_t>(f.height), 4);
    put(file, 26, 1, 2);
    put(file, 28, f.depth, 2);
    put(file, 30, f.compression, 4);
    for (int i = 0; i < f.palette_entries; ++i) {
        for (int c = 0; c < 3; ++c) file[header + 4 * i + c] = static_cast<std::uint8_t>(i);
    }
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

BmpFields rle8(std::int32_t width, std::int32_t height) {
    BmpFields f;
    f.width = width;
    f.height = height;
    f.depth = 8;
    f.compression = 1;
    f.palette_entries = 256;
    return f;
}

const Bytes rows24(36, 0x80);  // 4 x 3 pixels, 12 bytes a row

std::string refused(const std::string& message, int line) {
    return "convert p.bmp" "p.bmp\r\n" + message + "\r\n" + report(bmp_unreadable, line);
}

const std::string loaded = "convert p.bmp: ready\r\n";

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string script;                     // written as s.txt
    std::map<std::string, Bytes> files;     // further input files
    std::string output;
    int status;
    std::vector<std::string> outputs;       // files the script may create or change
    bool output_is_prefix = false;          // the output only begins with the text shown
};

std::vector<Case> bad_inputs() {
    const std::string w99(99, 'w');
    const std::string w100(100, 'w');
    const std::string w300(300, 'w');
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
        {"preview word of 300", {"s.txt"}, "p.bmp " + w300 + "\n", {{"p.bmp", bmp({}, rows24)}},
         report(path_too_long, 1), 255, {}},
        {"save name of 99", {"s.txt"}, "#save " + w99 + " 30 beta\n", {},
         "save file:" + w99 + "\r\nspeed = 30\r\nformat= beta\r\n", 0, {w99}},
        {"save name of 300", {"s.txt"}, "#save " + w300 + " 30 beta\n", {}, report(path_too_long, 0), 255, {}},
        {"format word of 100", {"s.txt"}, "#save o.bin 30 " + w100 + "\n", {},
         "save file:o.bin\r\nspeed = 30\r\nformat= " + w99 + "\r\n" + report(format_word, 0), 255, {}},
        // Files the run writes.
        {"preview into a missing directory", {"s.txt"}, "p.bmp nodir\\q.bmp\n", {{"p.bmp", bmp({}, rows24)}},
         "convert p.bmp: output nodir\\q.bmp\r\n\r\nnodir\\q.bmp\r\n : file open error.\r\n\r\n: ready\r\n", 0, {}},
        {"container into a missing directory", {"s.txt"}, "#save nodir\\o.bin 30 beta\n", {},
         "save file:nodir\\o.bin\r\nspeed = 30\r\nformat= beta\r\nfile open error.\r\n" + report("", 0), 255, {}},
        {"container into a directory name", {"s.txt"}, "#save sub 30 pics\n", {},
         "save file:sub\r\nspeed = 30\r\nformat= pics\r\nfile open error.\r\n" + report("", 0), 255, {}},
        {"container onto a full disk", {"s.txt"}, "#save /dev/full 30 pics\n", {},
         "save file:/dev/full\r\nspeed = 30\r\nformat= pics\r\nfile write error.\r\n" + report("", 0), 255, {}},
    };
    return cases;
}

struct BmpCase {
    const char* name;
    Bytes file;
    std::string output;
    int status;
};

std::vector<BmpCase> bad_pictures() {
    BmpFields wrong_signature;
    std::strcpy(wrong_signature.signature, "MB");
    BmpFields small_header;
    small_header.header_size = 12;
    auto with = [](auto change) {
        BmpFields f;
        change(f);
        return f;
    };
    const Bytes garbage_rle = {0, 2, 200, 200, 1, 7, 0, 5, 1};
    return {
        {"short header", Bytes{'B', 'M', 0, 0, 0, 0}, refused(unsupported_bmp, 1), 255},
        {"wrong signature", bmp(wrong_signature, rows24), refused(unsupported_bmp, 1), 255},
        {"header size 12", bmp(small_header, rows24), refused(unsupported_bmp, 1), 255},
        {"width 0", bmp(with([](BmpFields& f) { f.width = 0; }), rows24), refused(unsupported_bmp, 1), 255},
        {"negative width", bmp(with([](BmpFields& f) { f.width = -4; }), rows24), refused(unsupported_bmp, 1), 255},
        {"height 0", bmp(with([](BmpFields& f) { f.height = 0; }), rows24), refused(unsupported_bmp, 1), 255},
        {"negative height loads top-down", bmp(with([](BmpFields& f) { f.height = -3; }), rows24), loaded, 0},
        {"height -2,147,483,648", bmp(with([](BmpFields& f) { f.height = INT_MIN; }), rows24),
         refused(picture_too_large, 1), 255},
        {"width x height past 32 bits", bmp(with([](BmpFields& f) { f.width = 65536; f.height = 65536; }), rows24),
         refused(picture_too_large, 1), 255},
        {"2049 x 1024", bmp(with([](BmpFields& f) { f.width = 2049; f.height = 1024; }), rows24),
         refused(picture_too_large, 1), 255},
        {"1 bit", bmp(with([](BmpFields& f) { f.depth = 1; }), rows24), refused(unsupported_depth, 1), 255},
        {"16 bits", bmp(with([](BmpFields& f) { f.depth = 16; }), rows24), refused(unsupported_depth, 1), 255},
        {"32 bits", bmp(with([](BmpFields& f) { f.depth = 32; }), rows24), refused(unsupported_depth, 1), 255},
        {"bit fields", bmp(with([](BmpFields& f) { f.compression = 3; }), rows24), refused(unsupported_bmp, 1), 255},
        {"RLE8 in 24 bits", bmp(with([](BmpFields& f) { f.compression = 1; }), rows24),
         refused(unsupported_bmp, 1), 255},
        {"RLE8 top-down", bmp(rle8(4, -3), {2, 1, 0, 1}), refused(unsupported_bmp, 1), 255},
        {"palette offset far beyond the file",
         bmp(with([](BmpFields& f) { f.depth = 8; f.pixel_offset = 0x7ffffff0; }), Bytes(12, 1)), loaded, 0},
        {"palette offset of 4 GB",
         bmp(with([](BmpFields& f) { f.depth = 4; f.pixel_offset = 0xffffffff; }), Bytes(12, 1)), loaded, 0},
        {"RLE run past the row end", bmp(rle8(4, 3), {200, 9, 0, 0, 9, 9, 0, 1}), loaded, 0},
        {"RLE literal past the row end", bmp(rle8(4, 3), {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1}), loaded, 0},
        {"RLE past the last row", bmp(rle8(4, 3), {0, 0, 0, 0, 0, 0, 0, 0, 4, 9, 0, 2, 0, 9, 4, 9}), loaded, 0},
        {"RLE delta far away", bmp(rle8(4, 3), {0, 2, 255, 255, 4, 9, 0, 1}), loaded, 0},
        {"RLE cut short", bmp(rle8(4, 3), garbage_rle), loaded, 0},
        {"RLE4 cut short", bmp(with([](BmpFields& f) { f.depth = 4; f.compression = 2; f.palette_entries = 16; }),
                               {6, 0x12, 0, 9, 1}), loaded, 0},
        {"rows cut short", bmp({}, Bytes(7, 0x40)), loaded, 0},
    };
}

using Snapshot = std::map<std::string, Bytes>;

Snapshot snapshot(const ScratchDir& dir) {
    Snapshot files;
    for (const std::string& name : list_files(dir.path())) files[name] = read_file(dir / name);
    return files;
}

// Every file that changed or appeared is pausebat.bat or one the script named.
void expect_only_outputs_touched(const Snapshot& before, const Snapshot& after,
                                 const std::vector<std::string>& outputs) {
    for (const auto& [name, bytes] : after) {
        if (name == "pausebat.bat") continue;
        bool allowed = std::find(outputs.begin(), outputs.end(), name) != outputs.end();
        auto old = before.find(name);
        if (old == before.end()) {
            EXPECT_TRUE(allowed) << "created " << name;
        } else if (old->second != bytes) {
            EXPECT_TRUE(allowed) << "changed " << name;
        }
    }
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << "removed " << name;
}

void run_case(const Case& c) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "sub");
    write_file(dir / "sub" / "keep.txt", std::string("keep"));
    if (!c.script.empty()) write_file(dir / "s.txt", c.script);
    for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
    Snapshot before = snapshot(dir);
    ToolRun run = run_tool(dir.path(), c.arguments);
    if (c.output_is_prefix) {
        EXPECT_EQ(run.output.substr(0, c.output.size()), c.output);
    } else {
        EXPECT_EQ(run.output, c.output);
    }
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(read_text(dir / "pausebat.bat"), "pause\r\n");
    expect_only_outputs_touched(before, snapshot(dir), c.outputs);
}

TEST(BadInput, EndsWithItsMessageAndTouchesNothingElse) {
    for (const Case& c : bad_inputs()) {
        SCOPED_TRACE(c.name);
        run_case(c);
    }
}

TEST(BadInput, MalformedPicturesAreRefusedOrReadSafely) {
    for (const BmpCase& c : bad_pictures()) {
        SCOPED_TRACE(c.name);
        run_case({c.name, {"s.txt"}, "p.bmp\n#save o.bin 30 pics\n", {{"p.bmp", c.file}},
                  c.status == 0 ? c.output + "save file:o.bin\r\nspeed = 30\r\nformat= pics\r\n"
                                             "No.001:press_size = "
                                : c.output,
                  c.status, {"o.bin"}, c.status == 0});
    }
}

TEST(BadInput, AFiveHundredFirstFrameIsRefused) {
    std::string script;
    for (int i = 0; i < 501; ++i) script += "p.bmp\n";
    std::string output;
    for (int i = 0; i < 500; ++i) output += loaded;
    run_case({"501 frames", {"s.txt"}, script, {{"p.bmp", bmp({}, rows24)}}, output + report(too_many_frames, 0),
              255, {}});
}

}  // namespace
}  // namespace cgreel::testing
