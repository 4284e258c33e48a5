// cgreel --check through the real binary: each case is a script and the
// files beside it, and ends with the exact diagnostics, the exit status,
// and a folder that is byte for byte what it was before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "bmp_builder.hpp"
#include "locked_folder.hpp"
#include "png_builder.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using picture_test::BmpFields;
using picture_test::bmp_bytes;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The colour is 0xRRGGBB: a step to the right adds 1, 3 and 5 to red, green and blue, a step down
// adds 42, 6 and 17. Lower rows run past 24 bits, and rgb_of drops what lies above: (0, 7) gives
// 0x1262A77, which is stored with red 0x26.
std::uint32_t gradient(int x, int y) { return static_cast<std::uint32_t>(x * 0x10305 + y * 0x2a0611); }

// 16 x 11 has exactly the shape of a 128 x 88 frame, so the window fits at every #area and no case
// using this picture gets a window warning. A wider shape would add such a warning to the expected
// output of many cases. The bytes are built on the first call and shared from then on.
const Bytes& small_picture() {
    static const Bytes picture = picture_test::bmp24(16, 11, gradient);
    return picture;
}

// A BMP of only its headers, with the given fields: all a check reads.
Bytes bmp_header_with(void (*change)(BmpFields&)) {
    // Starts from a valid 4 x 3 picture of 24 bits, so that a refusal comes from the fields the
    // caller changes. No pixel data is set, and the file ends with its headers, 54 bytes for an
    // ordinary one. The parameter is a plain function pointer, so a lambda passed here cannot
    // capture anything.
    BmpFields fields{.width = 4, .height = 3, .bits = 24};
    change(fields);
    return bmp_bytes(fields);
}

// The signature and the header chunk alone, with no pixel data behind them. This lets a case claim
// 9000 x 9000 pixels at the cost of a few bytes, and a check that went on to decode the picture
// would fail on it.
Bytes png_header_of(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Bytes header = picture_test::png_header(width, height, 8, picture_test::png_rgb);
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

// SOI, a baseline frame header of three components and its scan's header:
// all a check reads of a JPEG.
Bytes jpeg_header_of(std::uint16_t width, std::uint16_t height) {
    // The frame header's length 0x11 is 17: 8 bytes of fixed fields and 3 for each of the three
    // components. JPEG stores numbers high byte first and the height before the width, so 4032 x
    // 3024 becomes 0B D0 0F C0. Swapping the two would turn the picture on its side in the
    // expected sizes.
    Bytes out = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<std::uint8_t>(height >> 8),
                 static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(width), 3};
    // Each component has its id, sampling factors of 1 x 1 and quantisation table 0. Without
    // subsampling the three components have the same size.
    for (std::uint8_t id = 1; id <= 3; ++id) out.insert(out.end(), {id, 0x11, 0});
    // The scan header's length 0x0C is 12: 2 bytes for the length itself, 1 for the component
    // count, 2 for each of three components and 3 for the coefficient range, which is 0 to 63 as a
    // baseline scan requires. No compressed data follows.
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    return out;
}

// One run of the tool and what it must print. Cases name just the fields they need, and the
// defaults stand for a check of s.txt that prints nothing and exits with 0. Designated
// initialisers must follow the order of declaration, so moving a field here breaks the cases that
// use it.
struct Case {
    const char* name = "";
    std::vector<std::string> arguments = {"--check", "s.txt"};
    std::string script = "";  // written as s.txt
    // Keys are paths within the scratch folder, written with / even where the script spells the
    // same path with a backslash. Folders on the way are made by check_case, so folders lists just
    // those that no file brings along.
    std::map<std::string, Bytes> files = {};
    std::vector<std::string> folders = {};
    std::string output = "";
    int status = 0;
};

// Builds the case in a scratch folder of its own, runs the tool there and compares the whole
// output, the exit status and the folder's contents. The checks are EXPECTs, so one failure hides
// neither the others nor the cases that follow in the table; the trace adds the case's name to
// each message.
void check_case(const Case& c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Written even when the arguments name another script or none. The file is then empty and
    // plays no part in the run, but it is in both snapshots.
    write_file(dir / "s.txt", c.script);
    for (const std::string& folder : c.folders) std::filesystem::create_directories(dir / folder);
    for (const auto& [name, bytes] : c.files) {
        // For a name such as pics/a.bmp this makes pics. For a plain name the parent is the
        // scratch folder itself, which exists, and the call does nothing.
        std::filesystem::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
    }
    // Taken after the last fixture and before the run, so that a difference can come only from the
    // run. A fixture written after this line would be reported as the tool's doing.
    const Snapshot before = snapshot(dir.path());
    const ToolRun run = run_tool(dir.path(), c.arguments);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the check wrote into its folder";
}

std::string repeat(const std::string& s, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += s;
    return result;
}

// The last line of a check that found nothing. Notes are not counted, so it also ends outputs that
// hold notes. Expected lines end in CR LF on every system, whatever line ends the script has.
const std::string runs_clean = "0 errors, 0 warnings\r\n";

TEST(Check, CleanScriptsSayNothingButTheCount) {
    // The first script uses the outermost values still accepted: -50, +50 and speed 120; the
    // refusals just beyond them are tested further down. Its #dir makes a.bmp mean pics/a.bmp. The
    // repeat in its ninth line names no preview and so gets no warning, although #dirout is set.
    // In the third case, 16 bytes that begin with PICS are enough for the old file to count as a
    // container.
    const Case cases[] = {
        {.name = "folders, settings, a repeat and both formats",
         .script = "; the ball\r\n#dir pics\r\n#dirout prev\r\n#area 80\r\n#xpos -50\r\n#ypos +50\r\n"
                   "a.bmp a.bmp\r\na.bmp\r\n#save anim.pics 30 pics\r\n#save anim.beta 120 beta\r\n",
         .files = {{"pics/a.bmp", small_picture()}},
         .folders = {"prev"},
         .output = runs_clean},
        // The run writes the preview before the line after it reads it.
        {.name = "a picture that an earlier line's preview writes",
         .script = "a.bmp new.bmp\nnew.bmp\n#save x.pics 30 pics\n",
         .files = {{"a.bmp", small_picture()}},
         .output = runs_clean},
        {.name = "a container that replaces an earlier one", .script = "a.bmp\n#save a.pics 30 pics\n",
         .files = {{"a.bmp", small_picture()}, {"a.pics", bytes_of(std::string("PICS") + std::string(12, '\0'))}},
         .output = runs_clean},
        // The reader's mark behind the file's last byte is nothing the user
        // wrote, and cuts no word.
        {.name = "a last line without a line end", .script = "a.bmp\n#save a.pics 30 pics",
         .files = {{"a.bmp", small_picture()}},
         .output = runs_clean},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Check, ProblemsOfANewUser) {
    const Case cases[] = {
        {.name = "a misspelt keyword, a trailing comment, Japanese characters in a name",
         .script = "; frames\n#ares 50\na.bmp ; the ball\n#save \xe5\x87\xba\xe5\x8a\x9b.pics 30 pics\n",
         .files = {{"a.bmp", small_picture()}},
         .output = "s.txt:2: warning: `#ares` is no keyword, so the line is read as a picture line; did you mean "
                   "`#area`?\r\n"
                   "s.txt:2: error: the picture `#ares` does not exist\r\n"
                   "s.txt:3: warning: `;` is read as the name of the preview: only a line that begins with `;`, `//` "
                   "or `/*` is a comment, and the words after the preview are ignored\r\n"
                   "s.txt:4: warning: bytes of 128 or more count as blanks, so a word is read as `.pics`; the line as "
                   "written: `#save \xe5\x87\xba\xe5\x8a\x9b.pics 30 pics`\r\n"
                   "s.txt:2: note: a run stops at this line, its first error\r\n"
                   "1 error, 3 warnings\r\n",
         .status = 255},
        {.name = "no #save line",
         .script = "a.bmp\na.bmp p.bmp third word\n#MESH_OFF\n#zoom 2\n",
         .files = {{"a.bmp", small_picture()}},
         .output = "s.txt:2: warning: the words after the preview `p.bmp` are ignored: `third word`\r\n"
                   "s.txt:2: warning: the picture repeats an earlier frame, and a repeat writes no preview: `p.bmp` is "
                   "not written\r\n"
                   "s.txt:3: warning: `#MESH_OFF` is no keyword, so the line is read as a picture line; did you mean "
                   "`#mesh_off`?\r\n"
                   "s.txt:3: error: the picture `#MESH_OFF` does not exist\r\n"
                   "s.txt:4: warning: `#zoom` is no keyword, so the line is read as a picture line\r\n"
                   "s.txt:4: error: the picture `#zoom` does not exist\r\n"
                   "s.txt: warning: no `#save` line: its 4 frames go into no container\r\n"
                   "s.txt:3: note: a run stops at this line, its first error\r\n"
                   "2 errors, 5 warnings\r\n",
         .status = 255},
        {.name = "only settings", .script = "#mesh_off\n",
         .output = "s.txt: warning: no `#save` line: the script writes nothing\r\n0 errors, 1 warning\r\n"},
        {.name = "frames after the last #save",
         .script = "a.bmp\n#save a.pics 30 pics\na.bmp\n\nb.bmp\n",
         .files = {{"a.bmp", small_picture()}, {"b.bmp", small_picture()}},
         .output = "s.txt:3: warning: 2 frames from this line on come after the last `#save` and go into no "
                   "container\r\n0 errors, 1 warning\r\n"},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Check, SettingsAndWordsARunRefuses) {
    // The longest word that is accepted. It still fails as a #dir, because the added backslash
    // makes 100 characters, and behind the folder d, because d, the backslash and 99 characters
    // make 101.
    const std::string w99(99, 'w');
    // One character too many. Messages quote the first 99 characters and three dots, which is why
    // the expected texts are built from w99 even where the script holds w100.
    const std::string w100(100, 'w');
    const Case cases[] = {
        // Every line is checked with the settings the lines before it left.
        {.name = "numbers out of range",
         .script = "#area 150\n#xpos -51\n#ypos 99999999999999999999\n#area\n#area 50\n#save a.pics 0 Beta\n"
                   "#save b.pics 121\n#save c.pics\n",
         .output = "s.txt:1: error: `#area 150`: the window width is a percentage from 1 to 100\r\n"
                   "s.txt:2: error: `#xpos -51`: the window moves by -50 to +50 percent of half the width\r\n"
                   "s.txt:3: error: `#ypos 99999999999999999999`: the window moves by -50 to +50 percent of half the "
                   "height\r\n"
                   "s.txt:4: error: `#area` has no number: the window width is a percentage from 1 to 100\r\n"
                   "s.txt:6: error: `#save` speed `0`: the speed is a number from 1 to 120\r\n"
                   "s.txt:6: error: `#save` format `Beta`: the format is `beta` or `pics`, in lower case\r\n"
                   "s.txt:7: error: `#save` speed `121`: the speed is a number from 1 to 120\r\n"
                   "s.txt:7: error: `#save` has no format: the format is `beta` or `pics`\r\n"
                   "s.txt:8: error: `#save` has no speed: the speed is a number from 1 to 120\r\n"
                   "s.txt:8: error: `#save` has no format: the format is `beta` or `pics`\r\n"
                   "s.txt:1: note: a run stops at this line, its first error\r\n"
                   "10 errors, 0 warnings\r\n",
         .status = 255},
        {.name = "words and paths of more than 99 characters",
         .script = "#dir " + w99 + "\n#dirout " + w100 + "\n#dir d\n" + w99 + "\na.bmp " + w100 + "\n#save " + w100 +
                   " 30 pics\n",
         .files = {{"a.bmp", small_picture()}},
         .output = "s.txt:1: error: `" + w99 + "` with the `\\` added to it is longer than 99 characters, the most a "
                   "path holds\r\n"
                   "s.txt:2: error: `" + w99 + "...` is longer than 99 characters, the most a word or path holds\r\n"
                   "s.txt:4: error: `d\\` and `" + w99 + "` join to a path of 101 characters, more than the 99 a "
                   "path holds\r\n"
                   "s.txt:5: error: `" + w99 + "...` is longer than 99 characters, the most a word or path holds\r\n"
                   "s.txt:6: error: `" + w99 + "...` is longer than 99 characters, the most a word or path holds\r\n"
                   "s.txt:1: note: a run stops at this line, its first error\r\n"
                   "5 errors, 0 warnings\r\n",
         .status = 255},
        // Told once: the run stops at the first.
        {.name = "the 501st frame", .script = repeat("a.bmp\n", 500) + "b.bmp\nc.bmp\n#save all.pics 30 pics\n",
         .files = {{"a.bmp", small_picture()}},
         .output = "s.txt:501: error: frame 501: a script holds at most 500 frames (this and every later picture "
                   "line)\r\n"
                   "s.txt:501: note: a run stops at this line, its first error\r\n"
                   "1 error, 0 warnings\r\n",
         .status = 255},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Check, PicturesTheReaderRefusesAreToldWhy) {
    // The red mask 0xF00F has its bits in two runs with a gap between them, while 0x0FF0 and
    // 0x000F are one run each. With compression 3 the masks follow the 40-byte header, so this
    // file has 14 + 40 + 12 = 66 bytes and is not cut off.
    const Bytes bad_masks =
        bmp_header_with([](BmpFields& f) { f.bits = 16; f.compression = 3; f.masks = {0xF00F, 0x0FF0, 0x000F}; });
    // Sixteen picture lines give fifteen errors, since png.bmp, the last, is read as the PNG it
    // is. The sizes lie just past their limits: 16384 x 16384 is exactly 268,435,456, and a width
    // of 65536 reaches exactly 2,097,152 pixels at a height of 32, so 33 is the first height
    // refused. 2 bits per pixel are refused in os2.bmp because of its 12-byte header; with a
    // longer one they are read. A height of -3 is how a BMP says that its rows are stored
    // top-down.
    const Case cases[] = {
        {.name = "every refusal",
         .script = "missing.bmp\nsub\nhd.bmp\nbits3.bmp\nos2.bmp\nrle.bmp\ntop_rle.bmp\nshort_info.bmp\nnotes.txt\n"
                   "tiny.bmp\nwidth0.bmp\nmasks.bmp\nhuge.png\nbroken.png\nbroken.jpg\npng.bmp\n#save a.pics 30 pics\n",
         .files = {{"hd.bmp", bmp_header_with([](BmpFields& f) { f.width = 16385; f.height = 16385; })},
                   {"bits3.bmp", bmp_header_with([](BmpFields& f) { f.bits = 3; })},
                   {"os2.bmp", bmp_header_with([](BmpFields& f) { f.info_size = 12; f.bits = 2; })},
                   {"rle.bmp", bmp_header_with([](BmpFields& f) { f.compression = 1; })},
                   {"top_rle.bmp", bmp_header_with([](BmpFields& f) { f.bits = 8; f.height = -3; f.compression = 1; })},
                   {"short_info.bmp", bmp_header_with([](BmpFields& f) { f.info_size = 13; })},
                   {"notes.txt", bytes_of("Notes on the pictures of this folder, which are no picture themselves.\n")},
                   {"tiny.bmp", Bytes{'B', 'M', 0, 0, 0, 0}},
                   {"width0.bmp", bmp_header_with([](BmpFields& f) { f.width = 0; })},
                   {"masks.bmp", bad_masks},
                   {"huge.png", png_header_of(65536, 33)},
                   {"broken.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}},
                   {"broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 2, 0xFF, 0xD9}},
                   // A PNG is known by its first bytes, whatever its name.
                   {"png.bmp", picture_test::png_file(2, 8, picture_test::png_rgb, {Bytes(6, 9), Bytes(6, 99)})}},
         .folders = {"sub"},
         .output = "s.txt:1: error: the picture `missing.bmp` does not exist\r\n"
                   "s.txt:2: error: the picture `sub` is a folder\r\n"
                   "s.txt:3: error: `hd.bmp`: 16385 x 16385 is 268,468,225 pixels, more than 268,435,456\r\n"
                   "s.txt:4: error: `bits3.bmp`: a BMP of 3 bits per pixel; the tool reads 1, 2, 4, 8, 16, 24 and "
                   "32\r\n"
                   "s.txt:5: error: `os2.bmp`: an OS/2 BMP (12-byte header) of 2 bits per pixel; with that header the "
                   "tool reads 1, 4, 8 and 24\r\n"
                   "s.txt:6: error: `rle.bmp`: a 24-bit BMP with compression 1 (RLE8); RLE8 is read in 8-bit BMPs "
                   "stored bottom-up\r\n"
                   "s.txt:7: error: `top_rle.bmp`: a top-down 8-bit BMP with compression 1 (RLE8); RLE8 is read in "
                   "8-bit BMPs stored bottom-up\r\n"
                   "s.txt:8: error: `short_info.bmp`: a BMP whose information header has 13 bytes; the tool reads "
                   "headers of 12 bytes (OS/2) and of 40 or more\r\n"
                   "s.txt:9: error: `notes.txt` is no picture the tool reads: it begins neither with `BM`, as a BMP "
                   "does, nor as a PNG or a JPEG does\r\n"
                   "s.txt:10: error: `tiny.bmp` is too short for a BMP header: it has 6 bytes\r\n"
                   "s.txt:11: error: `width0.bmp`: a BMP of 0 x 3 pixels; its width must be 1 or more and its height "
                   "other than 0\r\n"
                   "s.txt:12: error: `masks.bmp`: a 16-bit BMP whose bit field masks are zero, have a gap or are cut "
                   "off\r\n"
                   "s.txt:13: error: `huge.png`: 65536 x 33 is more than 2,097,152 pixels with a side longer than "
                   "65,535\r\n"
                   "s.txt:14: error: `broken.png`: a PNG whose header does not decode\r\n"
                   "s.txt:15: error: `broken.jpg`: a JPEG whose header does not decode\r\n"
                   "s.txt:1: note: a run stops at this line, its first error\r\n"
                   "15 errors, 0 warnings\r\n",
         .status = 255},
    };
    for (const Case& c : cases) check_case(c);
}

// A picture larger than the planes loads as it will be read, which a note
// tells; notes are no finding the count has.
TEST(Check, PicturesLargerThanThePlanesAreNotedAsTheyWillBeRead) {
    // The limit is 2,097,152 pixels, which 2048 x 1024 meets exactly and so gets no note. The
    // phone picture at 4/8 would still have 2016 x 1512 = 3,048,192 pixels, at 3/8 it has
    // 1,714,608. The scan divided by 6 would have 1500 x 1500 = 2,250,000, so it takes 7, and 9000
    // / 7 is rounded up to 1286. The panorama is still too large at 1/8 and is then halved. The
    // row of 2,097,152 x 1 passes despite its long side, because its pixel count is not above the
    // limit.
    const Case cases[] = {
        {.name = "a JPEG read at eighths, a PNG reduced, a JPEG read at an eighth and reduced",
         .script = "phone.jpg\nscan.png\npanorama.jpg\n#save a.pics 30 pics\n",
         .files = {{"phone.jpg", jpeg_header_of(4032, 3024)},
                   {"scan.png", png_header_of(9000, 9000)},
                   {"panorama.jpg", jpeg_header_of(12000, 12000)}},
         .output = "s.txt:1: note: phone.jpg is 4032 x 3024: read at 3/8 as 1512 x 1134\r\n"
                   "s.txt:2: note: scan.png is 9000 x 9000: reduced by 7 to 1286 x 1286\r\n"
                   "s.txt:3: note: panorama.jpg is 12000 x 12000: read at 1/8 as 1500 x 1500 and reduced by 2 to "
                   "750 x 750\r\n" +
                   runs_clean},
        // Wider than 128 : 88, each is lower than its window.
        {.name = "pictures the planes hold are not noted",
         .script = "full.png\nrow.png\nfull.jpg\n#save a.pics 30 pics\n",
         .files = {{"full.png", png_header_of(2048, 1024)},
                   {"row.png", png_header_of(2'097'152, 1)},
                   {"full.jpg", jpeg_header_of(2048, 1024)}},
         .output = "s.txt:1: warning: the window is taller than `full.png` (2048 x 1024): the bottom 27 % of the "
                   "frame lies below the picture; #area 72 keeps the window inside\r\n"
                   "s.txt:2: warning: the window is taller than `row.png` (2097152 x 1): the bottom 100 % of the "
                   "frame lies below the picture; no #area keeps the window inside\r\n"
                   "s.txt:3: warning: the window is taller than `full.jpg` (2048 x 1024): the bottom 27 % of the "
                   "frame lies below the picture; #area 72 keeps the window inside\r\n"
                   "0 errors, 3 warnings\r\n"},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Check, OutputsARunWouldNotWrite) {
    const Case cases[] = {
        {.name = "containers",
         .script = "a.bmp\n#save out\\anim.pics 30 pics\n#save a.bmp\\x.pics 30 pics\n#save sub 30 pics\n"
                   "#save s.txt 30 pics\n#save a.bmp 30 beta\n#save sub\\a.pics 30 pics\n",
         .files = {{"a.bmp", small_picture()}},
         .folders = {"sub"},
         .output = "s.txt:2: error: the container `out\\anim.pics` cannot be written: the folder `out` does not "
                   "exist\r\n"
                   "s.txt:3: error: the container `a.bmp\\x.pics` cannot be written: `a.bmp` is a file, not a "
                   "folder\r\n"
                   "s.txt:4: error: the container `sub` is a folder\r\n"
                   "s.txt:5: error: the container `s.txt` would replace a file this run reads (the script or a "
                   "picture)\r\n"
                   "s.txt:6: error: the container `a.bmp` would replace a file this run reads (the script or a "
                   "picture)\r\n"
                   "s.txt:2: note: a run stops at this line, its first error\r\n"
                   "5 errors, 0 warnings\r\n",
         .status = 255},
        // The run goes on without each of these previews.
        {.name = "previews",
         .script = "a.bmp a.bmp\nb.bmp s.txt\nc.bmp nodir\\c.bmp\n#dirout sub\nd.bmp\nd.bmp d.bmp\n"
                   "#save x.pics 30 pics\n",
         .files = {{"a.bmp", small_picture()}, {"b.bmp", small_picture()}, {"c.bmp", small_picture()},
                   {"d.bmp", small_picture()}},
         .folders = {"sub"},
         .output = "s.txt:1: warning: the preview `a.bmp` would replace a file this run reads (the script or a "
                   "picture), so it is not written\r\n"
                   "s.txt:2: warning: the preview `s.txt` would replace a file this run reads (the script or a "
                   "picture), so it is not written\r\n"
                   "s.txt:3: warning: the preview `nodir\\c.bmp` cannot be written: the folder `nodir` does not "
                   "exist\r\n"
                   "s.txt:5: warning: the line names no preview, so its preview is the `#dirout` folder `sub\\` "
                   "itself, which cannot be written\r\n"
                   "s.txt:6: warning: the picture repeats an earlier frame, and a repeat writes no preview: "
                   "`sub\\d.bmp` is not written\r\n"
                   "0 errors, 5 warnings\r\n"},
        // Once a line has read the preview an earlier line wrote, it is an
        // input, though a check never writes it.
        {.name = "outputs over a preview that a line read",
         .script = "a.bmp new.bmp\nnew.bmp\n#save new.bmp 30 pics\nb.bmp new.bmp\n",
         .files = {{"a.bmp", small_picture()}, {"b.bmp", small_picture()}},
         .output = "s.txt:3: error: the container `new.bmp` would replace a file this run reads (the script or a "
                   "picture)\r\n"
                   "s.txt:4: warning: the preview `new.bmp` would replace a file this run reads (the script or a "
                   "picture), so it is not written\r\n"
                   "s.txt:4: warning: 1 frame from this line on comes after the last `#save` and goes into no "
                   "container\r\n"
                   "s.txt:3: note: a run stops at this line, its first error\r\n"
                   "1 error, 2 warnings\r\n",
         .status = 255},
        // Outputs replace only files of their own kind, or empty ones.
        {.name = "outputs over files of another kind",
         .script = "a.bmp notes.txt\n#save picture.bmp 30 pics\n",
         .files = {{"a.bmp", small_picture()}, {"notes.txt", bytes_of("notes\n")}, {"picture.bmp", small_picture()}},
         .output = "s.txt:1: warning: the preview `notes.txt` would replace a file that is not a preview (only an "
                   "empty file or an earlier preview is replaced), so it is not written\r\n"
                   "s.txt:2: error: the container `picture.bmp` would replace a file that is not a container (only "
                   "an empty file or an earlier container is replaced)\r\n"
                   "s.txt:2: note: a run stops at this line, its first error\r\n"
                   "1 error, 1 warning\r\n",
         .status = 255},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Check, FolderThatCannotBeWritten) {
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows folder's access list is not looked at";
#else
    // Not a Case, because the folder must lose its write permission and the real run is tried on
    // the same fixtures afterwards. The scratch folder is declared before the lock, so it is
    // destroyed after it.
    ScratchDir dir;  // outlives the lock
    LockedFolder locked(dir / "locked");
    // Permission bits do not bind every user; root, for one, may write anyway. The expected
    // messages could not appear then, so the test is skipped, not failed.
    if (!locked.locked()) GTEST_SKIP() << "cannot take the right to write from a folder";
    write_file(dir / "a.bmp", small_picture());
    write_file(dir / "s.txt", std::string("a.bmp locked\\p.bmp\n#save locked\\a.pics 30 pics\n"));
    // The fixtures lie beside the locked folder, not in it, so they can be written while the lock
    // holds.
    const Snapshot before = snapshot(dir.path());
    const ToolRun check = run_tool(dir.path(), {"--check", "s.txt"});
    EXPECT_EQ(check.output,
              "s.txt:1: warning: the preview `locked\\p.bmp` cannot be written: the folder `locked` is not "
              "writable\r\n"
              "s.txt:2: error: the container `locked\\a.pics` cannot be written: the folder `locked` is not "
              "writable\r\n"
              "s.txt:2: note: a run stops at this line, its first error\r\n"
              "1 error, 1 warning\r\n");
    EXPECT_EQ(check.exit_status, 255);
    // Compared before the real run below, which is allowed to write and would blur what the check
    // itself did.
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the check wrote into its folder";
    // The run agrees: it goes on without the preview and stops at the #save.
    const ToolRun run = run_tool(dir.path(), {"s.txt"});
    EXPECT_NE(run.output.find("locked\\p.bmp\r\n : file open error.\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("save file:locked\\a.pics\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.exit_status, 255);
#endif
}

TEST(Check, ScriptsThatCannotBeRead) {
    // These findings concern the script as a whole, so they carry no line number and no note about
    // a first error; the usage line does not even have a count. The UTF-16 text is given its
    // length, 14 bytes, because it contains zero bytes at which a plain literal would end. 65,535
    // line feeds are one byte more than a script may have.
    const Case cases[] = {
        {.name = "missing", .arguments = {"--check", "nothing.txt"},
         .output = "nothing.txt: error: cannot open the script: no such file\r\n1 error, 0 warnings\r\n",
         .status = 255},
        {.name = "a folder", .arguments = {"--check", "sub"}, .folders = {"sub"},
         .output = "sub: error: cannot open the script: it is a folder\r\n1 error, 0 warnings\r\n", .status = 255},
        {.name = "UTF-16", .script = std::string("\xff\xfe#\0s\0a\0v\0e\0\n\0", 14),
         .output = "s.txt: error: the script is UTF-16: save it as UTF-8 or Shift_JIS\r\n1 error, 0 warnings\r\n",
         .status = 255},
        {.name = "65,535 bytes", .script = std::string(65535, '\n'),
         .output = "s.txt: error: the script has 65,535 bytes, more than the 65,534 a script holds (a UTF-8 byte "
                   "order mark aside)\r\n1 error, 0 warnings\r\n",
         .status = 255},
        {.name = "no script named", .arguments = {"--check"}, .output = "usage: cgreel --check SCRIPT\r\n",
         .status = 255},
        {.name = "an empty script path", .arguments = {"--check", ""}, .output = "usage: cgreel --check SCRIPT\r\n",
         .status = 255},
        {.name = "two scripts", .arguments = {"--check", "s.txt", "s.txt"},
         .output = "usage: cgreel --check SCRIPT\r\n", .status = 255},
    };
    for (const Case& c : cases) check_case(c);
}

// Without #area_loop a window taller than the picture lies on its top row,
// and the frame's rows below the picture are black.
TEST(Check, WindowsTallerThanThePictureRunPastItsBottom) {
    // At #area 100 the window is as wide as the picture and 88/128 of that high: 1920 * 88 / 128 =
    // 1320 rows, 240 more than the picture has. 240 / 1320 is the 18 % of the first case. At 81
    // the window has 1069.2 rows and fits, at 82 it has 1082.4 and does not.
    const Bytes wide = png_header_of(1920, 1080);
    // At #area 82 the excess is 2.4 rows of the picture, while one row of the frame covers 1082.4
    // / 88 = 12.3, hence the milder wording. In the third case the new #area brings the warning
    // back at d.png, with 108 of 1188 rows or 9 %. The square picture fits and does not reset what
    // was told, so e.png stays silent. For big.png the figures come from the reduced size: 375 of
    // 1375 rows. For line.png even #area 1 gives a window of 13.75 rows over a picture of one.
    const Case cases[] = {
        {.name = "a 1920 x 1080 picture at #area 100", .script = "wide.png\n#save a.pics 30 pics\n",
         .files = {{"wide.png", wide}},
         .output = "s.txt:1: warning: the window is taller than `wide.png` (1920 x 1080): the bottom 18 % of the "
                   "frame lies below the picture; #area 81 keeps the window inside\r\n0 errors, 1 warning\r\n"},
        {.name = "#area 81 keeps it inside, #area 82 by less than half a row",
         .script = "#area 81\nwide.png\n#area 82\nalso.png\n#save a.pics 30 pics\n",
         .files = {{"wide.png", wide}, {"also.png", wide}},
         .output = "s.txt:4: warning: the window is taller than `also.png` (1920 x 1080): the frame's bottom row lies "
                   "partly below the picture; #area 81 keeps the window inside\r\n0 errors, 1 warning\r\n"},
        // #ypos moves no window that is taller than the picture.
        {.name = "told again only for another size or #area",
         .script = "a.png\nb.png\n#ypos 50\nc.png\n#area 90\nd.png\nsquare.png\ne.png\n#save a.pics 30 pics\n",
         .files = {{"a.png", wide}, {"b.png", wide}, {"c.png", wide}, {"d.png", wide},
                   {"square.png", png_header_of(1000, 1000)}, {"e.png", wide}},
         .output = "s.txt:1: warning: the window is taller than `a.png` (1920 x 1080): the bottom 18 % of the frame "
                   "lies below the picture; #area 81 keeps the window inside\r\n"
                   "s.txt:6: warning: the window is taller than `d.png` (1920 x 1080): the bottom 9 % of the frame "
                   "lies below the picture; #area 81 keeps the window inside\r\n"
                   "0 errors, 2 warnings\r\n"},
        {.name = "the size a picture is read at",
         .script = "big.png\n#save a.pics 30 pics\n", .files = {{"big.png", png_header_of(4000, 2000)}},
         .output = "s.txt:1: note: big.png is 4000 x 2000: reduced by 2 to 2000 x 1000\r\n"
                   "s.txt:1: warning: the window is taller than `big.png` (2000 x 1000): the bottom 27 % of the frame "
                   "lies below the picture; #area 72 keeps the window inside\r\n0 errors, 1 warning\r\n"},
        {.name = "a picture no window fits", .script = "line.png\n#save a.pics 30 pics\n",
         .files = {{"line.png", png_header_of(2000, 1)}},
         .output = "s.txt:1: warning: the window is taller than `line.png` (2000 x 1): the bottom 100 % of the frame "
                   "lies below the picture; no #area keeps the window inside\r\n0 errors, 1 warning\r\n"},
        {.name = "#area_loop", .script = "#area_loop\nwide.png\n#save a.pics 30 pics\n",
         .files = {{"wide.png", wide}}, .output = runs_clean},
    };
    for (const Case& c : cases) check_case(c);
}

// Fills the first bytes up with zeros to 64, more than the 54 bytes of an ordinary BMP's headers,
// so that a file is judged by its kind and not for being short. Longer input would be cut, so
// first_bytes must stay within 64.
Bytes padded(const std::string& first_bytes) {
    constexpr std::size_t past_a_bmp_header = 64;
    Bytes bytes = bytes_of(first_bytes);
    bytes.resize(past_a_bmp_header, 0);
    return bytes;
}

TEST(Check, FilesOfOtherKindsAreNamedWithAWayToConvertThem) {
    using namespace std::string_literals;
    // This and the lambdas below give the text that follows the file's name and the word is in the
    // message. A GIF gets a command that makes many pictures, TIFF and WebP a command that makes
    // one, and the other known kinds just the advice to save them anew.
    const std::string no_picture =
        "no picture the tool reads: it begins neither with `BM`, as a BMP does, nor as a PNG or a JPEG does";
    const auto frames_of = [](const std::string& gif) {
        return "a GIF, which the tool does not read: `ffmpeg -i " + gif +
               " frames/%03d.png` makes its frames PNG pictures in the folder `frames`, and `cgreel --make-script "
               "frames` a script of them";
    };
    const auto png_of = [](const std::string& kind, const std::string& name) {
        return kind + ", which the tool does not read: `ffmpeg -i " + name + " " + name + ".png` makes a PNG of it";
    };
    // The suggested command is meant for the user's shell, where a backslash separates folders
    // only on Windows. The name quoted at the start of the message stays as the script has it.
    const auto as_the_system_spells = [](std::string path) {
        if (!on_windows) std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    };
    const auto saved_as = [](const std::string& kind) {
        return kind + ", which the tool does not read: save it as PNG or JPEG";
    };
    // The name is spelt as in the script, and is holds the expected words after it. Script, files
    // and output are all derived from this one table, so a new kind needs one new row.
    struct Foreign {
        std::string name;
        Bytes bytes;
        std::string is;
    };
    // The s suffix keeps the zero bytes, at which a plain literal would end. The HEIC, AVIF and
    // MP4 texts are split before ftyp because f is a hex digit: unsplit, the escape before it
    // would swallow the letter. The number in front is the box size, 0x18 = 24 or 0x1c = 28 bytes
    // with two or three compatible brands. RIFF.wav shares its first four bytes with the WebP file
    // and differs only from byte 8 on.
    const Foreign files[] = {
        {"clip.gif", padded("GIF89a"), frames_of("clip.gif")},
        {"old.gif", padded("GIF87a"), frames_of("old.gif")},
        // The command takes the path as the system spells it.
        {"clips\\a.gif", padded("GIF89a"), frames_of(as_the_system_spells("clips\\a.gif"))},
        // Shorter than a BMP header, and still known.
        {"dot.gif", bytes_of("GIF89a\1\0\1\0"s), frames_of("dot.gif")},
        {"scan.tif", padded("II*\0"s), png_of("a TIFF picture", "scan.tif")},
        {"mac.tiff", padded("MM\0*"s), png_of("a TIFF picture", "mac.tiff")},
        {"photo.webp", padded("RIFF\x20\0\0\0WEBPVP8 "s), png_of("a WebP picture", "photo.webp")},
        {"phone.heic", padded("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic"s), saved_as("a HEIC picture")},
        // AVIF named only among the compatible brands.
        {"photo.avif", padded("\0\0\0\x1c" "ftypmif1\0\0\0\0mif1avifmiaf"s), saved_as("an AVIF picture")},
        {"layers.psd", padded("8BPS\0\1"s), saved_as("a Photoshop document (PSD)")},
        {"favicon.ico", padded("\0\0\1\0\1\0"s), saved_as("an icon (ICO)")},
        {"page.pdf", padded("%PDF-1.7\n"), saved_as("a PDF document")},
        // A video is an ISO media file too, but no picture.
        {"clip.mp4", padded("\0\0\0\x18" "ftypisom\0\0\2\0isomiso2"s), no_picture},
        {"RIFF.wav", padded("RIFF\x20\0\0\0WAVEfmt "s), no_picture},
    };
    // All kinds go through a single run, so the test also shows that one refused file does not
    // keep the later ones from being named. Files, script and output are filled in step by the
    // loop below.
    Case c{.name = "every kind"};
    int line = 0;
    for (const Foreign& file : files) {
        std::string on_disk = file.name;
        // Elsewhere than on Windows a backslash would become part of the file's name, and
        // clips\a.gif would not lie in a folder clips.
        for (char& byte : on_disk) byte = byte == '\\' ? '/' : byte;
        c.files[on_disk] = file.bytes;
        c.script += file.name + "\n";
        // The counter is raised before it is used, because script lines count from 1. The order of
        // the table is thus the order of the messages.
        c.output += "s.txt:" + std::to_string(++line) + ": error: `" + file.name + "` is " + file.is + "\r\n";
    }
    c.script += "#save a.pics 30 pics\n";
    // After the loop the counter equals the number of files, 14, and each of them is an error. The
    // #save line is not counted, as it brings no finding.
    c.output += "s.txt:1: note: a run stops at this line, its first error\r\n" + std::to_string(line) +
                " errors, 0 warnings\r\n";
    c.status = 255;
    check_case(c);
}

// UTF-16 text of the given characters, without a byte order mark.
std::string utf16(const std::u16string& text, bool big_endian) {
    // Each unit becomes two bytes in the order asked for: the letter a, 0x0061, is 61 00 in
    // little-endian and 00 61 in big-endian. Characters outside the 16-bit range would already be
    // two units in the text and need no care here.
    std::string bytes;
    for (const char16_t unit : text) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

TEST(Check, ScriptsThatAreNotWhatTheySeem) {
    using namespace std::string_literals;
    // Starts in the middle of the sentence, after the number of lines and the verb, because 2
    // lines end but 1 line ends.
    const std::string lone_crs = " in CR alone, as in old Mac files: only LF ends a line, and what follows a CR up to "
                                 "the next LF is ignored; save the script with LF or CR LF line ends\r\n";
    const std::string unmarked_utf16 =
        "s.txt: error: the script looks like UTF-16 without a byte order mark, a zero byte beside each letter: save "
        "it as UTF-8 or Shift_JIS (ANSI)\r\n1 error, 0 warnings\r\n";
    // The last character of the comment, U+4E00, has a low byte of 0, so its zero byte stands on
    // the opposite side from those of the letters. Detection therefore cannot rely on all zero
    // bytes being on one side. The text has no mark in front, which is what makes it a case for
    // guessing.
    const std::u16string script = u"; \u52d5\u753b\u4e00\r\na.bmp\r\n#save a.pics 30 pics\r\n";
    // In the first script all that a reader sees is #mesh_off, since the rest up to the LF is
    // ignored: no frame is left and the script writes nothing. In the second a.bmp comes before
    // the CR and remains as 1 frame. CRs directly before an LF or at the end of the file hide no
    // text and are not told. A single zero byte in a comment is not enough to take a script for
    // UTF-16.
    const Case cases[] = {
        {.name = "lines that end in CR alone", .script = "#mesh_off\ra.bmp\r#save a.pics 30 pics\r\n",
         .files = {{"a.bmp", small_picture()}},
         .output = "s.txt: warning: 2 lines end" + lone_crs +
                   "s.txt: warning: no `#save` line: the script writes nothing\r\n0 errors, 2 warnings\r\n"},
        {.name = "one line that ends in CR alone", .script = "a.bmp\r#save a.pics 30 pics\n",
         .files = {{"a.bmp", small_picture()}},
         .output = "s.txt: warning: 1 line ends" + lone_crs +
                   "s.txt: warning: no `#save` line: its 1 frame goes into no container\r\n0 errors, 2 warnings\r\n"},
        {.name = "CRs before an LF, and a CR at the very end", .script = "a.bmp\r\r\n#save a.pics 30 pics\r",
         .files = {{"a.bmp", small_picture()}}, .output = runs_clean},
        // The high byte of the last character is 0 too, on the other side.
        {.name = "UTF-16 without a mark, little-endian", .script = utf16(script, false), .output = unmarked_utf16,
         .status = 255},
        {.name = "UTF-16 without a mark, big-endian", .script = utf16(script, true), .output = unmarked_utf16,
         .status = 255},
        {.name = "a zero byte that ends a line", .script = "; old\0; notes\na.bmp\n#save a.pics 30 pics\n"s,
         .files = {{"a.bmp", small_picture()}}, .output = runs_clean},
    };
    for (const Case& c : cases) check_case(c);
}

// Judged as the words were meant, once the order is told.
TEST(Check, SaveWordsInTheWrongOrder) {
    // The middle of the message. It closes the quotation of the words as written and opens the one
    // of the corrected line, so each expected text is the words, this, and the line in its right
    // order.
    const std::string order = "` are out of order: a `#save` line is `#save FILE SPEED FORMAT`, here `";
    const Case cases[] = {
        {.name = "every order of the three",
         .script = "a.bmp\n#save out.pics pics 15\n#save 15 out.pics pics\n#save pics 15 out.pics\n"
                   "#save out.pics pics 500\n#save nodir\\x.beta beta 30\n#save out.pics pics\n",
         .files = {{"a.bmp", small_picture()}},
         .output = "s.txt:2: error: the words of `#save out.pics pics 15" + order + "#save out.pics 15 pics`\r\n" +
                   "s.txt:3: error: the words of `#save 15 out.pics pics" + order + "#save out.pics 15 pics`\r\n" +
                   "s.txt:4: error: the words of `#save pics 15 out.pics" + order + "#save out.pics 15 pics`\r\n" +
                   "s.txt:5: error: the words of `#save out.pics pics 500" + order + "#save out.pics 500 pics`\r\n" +
                   "s.txt:5: error: `#save` speed `500`: the speed is a number from 1 to 120\r\n"
                   "s.txt:6: error: the words of `#save nodir\\x.beta beta 30" + order +
                   "#save nodir\\x.beta 30 beta`\r\n"
                   "s.txt:6: error: the container `nodir\\x.beta` cannot be written: the folder `nodir` does not "
                   "exist\r\n"
                   "s.txt:7: error: `#save` has no speed: the speed is a number from 1 to 120\r\n"
                   "s.txt:2: note: a run stops at this line, its first error\r\n"
                   "8 errors, 0 warnings\r\n",
         .status = 255},
    };
    for (const Case& c : cases) check_case(c);
}

TEST(Check, CountsAgreeWithTheirNouns) {
    // Only the size field says 1. The builder still writes the full 40-byte layout for every size
    // but 12, so the file has 54 bytes and is refused for the field, not for being too short.
    const Bytes one_byte_header = bmp_header_with([](BmpFields& f) { f.info_size = 1; });
    // Covers the singular and plural of frame, error, warning and byte; a count of 0 takes the
    // plural. A lone B is reported as a BMP that is too short, not as an unknown kind. Both
    // refused pictures still count as frames in the warning about the #save line.
    const Case cases[] = {
        {.name = "1 frame", .script = "a.bmp\n", .files = {{"a.bmp", small_picture()}},
         .output = "s.txt: warning: no `#save` line: its 1 frame goes into no container\r\n0 errors, 1 warning\r\n"},
        {.name = "2 frames, 2 errors, 1 byte and 2 bytes", .script = "one.bmp\ntwo.bmp\n",
         .files = {{"one.bmp", Bytes{'B'}}, {"two.bmp", Bytes{'B', 'M'}}},
         .output = "s.txt:1: error: `one.bmp` is too short for a BMP header: it has 1 byte\r\n"
                   "s.txt:2: error: `two.bmp` is too short for a BMP header: it has 2 bytes\r\n"
                   "s.txt: warning: no `#save` line: its 2 frames go into no container\r\n"
                   "s.txt:1: note: a run stops at this line, its first error\r\n"
                   "2 errors, 1 warning\r\n",
         .status = 255},
        {.name = "an information header of 1 byte", .script = "h.bmp\n#save a.pics 30 pics\n",
         .files = {{"h.bmp", one_byte_header}},
         .output = "s.txt:1: error: `h.bmp`: a BMP whose information header has 1 byte; the tool reads headers of "
                   "12 bytes (OS/2) and of 40 or more\r\n"
                   "s.txt:1: note: a run stops at this line, its first error\r\n"
                   "1 error, 0 warnings\r\n",
         .status = 255},
    };
    for (const Case& c : cases) check_case(c);
}

// A script run from another folder finds none of its pictures; the first
// that lies beside the script says why, whichever separator the script's
// path has.
TEST(Check, APictureBesideTheScriptIsNotedOnce) {
    // Both spellings must give the same findings on every system, so the backslash has to work as
    // a separator in the script's path even where the system does not know it as one. Each round
    // has a scratch folder of its own.
    for (const std::string script : {"work/s.txt", "work\\s.txt"}) {
        SCOPED_TRACE(script);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "work");
        write_file(dir / "work" / "s.txt", std::string("none.bmp\na.bmp\nb.bmp\n#save x.pics 30 pics\n"));
        write_file(dir / "work" / "a.bmp", small_picture());
        write_file(dir / "work" / "b.bmp", small_picture());
        const Snapshot before = snapshot(dir.path());
        const ToolRun run = run_tool(dir.path(), {"--check", script});
        // The five characters are work and the separator as this round spells it, which the note
        // must repeat unchanged.
        const std::string folder = script.substr(0, 5);
        // The tool names its working folder with links resolved. Where the scratch folder is
        // reached through a symbolic link, the path as the test knows it would differ from the one
        // in the note.
        const std::string where = std::filesystem::canonical(dir.path()).string();
        EXPECT_EQ(run.output, script + ":1: error: the picture `none.bmp` does not exist\r\n" + script +
                                  ":2: error: the picture `a.bmp` does not exist\r\n" + script +
                                  ":2: note: `a.bmp` is in the script's folder `" + folder +
                                  "`, but paths are taken from the folder the tool runs in, `" + where +
                                  "`: run the tool in the script's folder, or name it in a `#dir` line\r\n" + script +
                                  ":3: error: the picture `b.bmp` does not exist\r\n" + script +
                                  ":1: note: a run stops at this line, its first error\r\n3 errors, 0 warnings\r\n");
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_TRUE(snapshot(dir.path()) == before) << "the check wrote into its folder";
    }
}

// Shared by the FIFO and device messages. The callers put the kind of file before it and what a
// run would do after it.
const std::string not_opened = ", which the check does not open: the run ";

// Opening a FIFO waits for the program at its other end: the check opens
// none.
TEST(Check, FifosAreNotOpened) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no FIFOs in the file system";
#else
    // A Case can hold only files and folders, so the FIFOs are made by hand here.
    ScratchDir dir;
    write_file(dir / "a.bmp", small_picture());
    for (const char* fifo : {"picture.fifo", "preview.fifo", "out.fifo"}) {
        // An ASSERT, as the tool would report a FIFO that was not made as a picture that does not
        // exist, and the comparison below would mislead.
        ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0644), 0);
    }
    write_file(dir / "s.txt", std::string("picture.fifo\na.bmp preview.fifo\n#save out.fifo 30 pics\n"));
    // Nothing stands at the other end of any of the three, so a check that opened one in the
    // ordinary way would wait here without end instead of failing a comparison.
    const ToolRun run = run_tool(dir.path(), {"--check", "s.txt"});
    EXPECT_EQ(run.output, "s.txt:1: note: the picture `picture.fifo` is a FIFO" + not_opened +
                              "waits there until a program writes the picture into it\r\n"
                              "s.txt:2: note: the preview `preview.fifo` is a FIFO" + not_opened +
                              "waits there until a program reads the preview from it\r\n"
                              "s.txt:3: note: the container `out.fifo` is a FIFO" + not_opened +
                              "waits there until a program reads the container from it\r\n" + runs_clean);
    EXPECT_EQ(run.exit_status, 0);
#endif
}

// Reading a device takes what the run would read.
TEST(Check, DevicesAreNotOpened) {
    // The null device exists on every system under one of these names, can be read and written
    // without harm, and needs no fixture.
    const std::string device = on_windows ? "NUL" : "/dev/null";
    const Case c{.name = "a picture, a preview and a container",
                 .script = device + "\na.bmp " + device + "\n#save " + device + " 30 beta\n",
                 .files = {{"a.bmp", small_picture()}},
                 .output = "s.txt:1: note: the picture `" + device + "` is a device" + not_opened +
                           "reads the picture from the device\r\n"
                           "s.txt:2: note: the preview `" + device + "` is a device" + not_opened +
                           "writes the preview into the device\r\n"
                           "s.txt:3: note: the container `" + device + "` is a device" + not_opened +
                           "writes the container into the device\r\n" + runs_clean};
    check_case(c);
}

}  // namespace
}  // namespace cgreel::testing
