// cgreel --check through the real binary: each case is a script and the
// files beside it, and ends with the exact diagnostics, the exit status,
// and a folder that is byte for byte what it was before.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "bmp_builder.hpp"
#include "png_builder.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using picture_test::BmpFields;
using picture_test::bmp_bytes;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::uint32_t gradient(int x, int y) { return static_cast<std::uint32_t>(x * 0x10305 + y * 0x2a0611); }

const Bytes& small_picture() {
    static const Bytes picture = picture_test::bmp24(16, 11, gradient);
    return picture;
}

// A BMP of only its headers, with the given fields: all a check reads.
Bytes bmp_header_with(void (*change)(BmpFields&)) {
    BmpFields fields{.width = 4, .height = 3, .bits = 24};
    change(fields);
    return bmp_bytes(fields);
}

Bytes png_header_of(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Bytes header = picture_test::png_header(width, height, 8, picture_test::png_rgb);
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

// SOI, a baseline frame header of three components and its scan's header:
// all a check reads of a JPEG.
Bytes jpeg_header_of(std::uint16_t width, std::uint16_t height) {
    Bytes out = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<std::uint8_t>(height >> 8),
                 static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(width), 3};
    for (std::uint8_t id = 1; id <= 3; ++id) out.insert(out.end(), {id, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    return out;
}

struct Case {
    const char* name = "";
    std::vector<std::string> arguments = {"--check", "s.txt"};
    std::string script = "";  // written as s.txt
    std::map<std::string, Bytes> files = {};
    std::vector<std::string> folders = {};
    std::string output = "";
    int status = 0;
};

void check_case(const Case& c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "s.txt", c.script);
    for (const std::string& folder : c.folders) std::filesystem::create_directories(dir / folder);
    for (const auto& [name, bytes] : c.files) {
        std::filesystem::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
    }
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

const std::string runs_clean = "0 errors, 0 warnings\r\n";

TEST(Check, CleanScriptsSayNothingButTheCount) {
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
    const std::string w99(99, 'w');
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
    const Bytes bad_masks =
        bmp_header_with([](BmpFields& f) { f.bits = 16; f.compression = 3; f.masks = {0xF00F, 0x0FF0, 0x000F}; });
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
        {.name = "pictures the planes hold are not noted",
         .script = "full.png\nrow.png\nfull.jpg\n#save a.pics 30 pics\n",
         .files = {{"full.png", png_header_of(2048, 1024)},
                   {"row.png", png_header_of(2'097'152, 1)},
                   {"full.jpg", jpeg_header_of(2048, 1024)}},
         .output = runs_clean},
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

#if !defined(_WIN32)
// A folder nobody may write into: one without write permission, or, for
// root, whom permissions do not stop, a file system mounted read-only.
class LockedFolder {
public:
    explicit LockedFolder(const std::filesystem::path& path) : path_(path) {
        std::filesystem::create_directory(path);
        mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        locked_ = mounted_ || (geteuid() != 0 && chmod(path.c_str(), 0555) == 0);
    }
    ~LockedFolder() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        chmod(path_.c_str(), 0755);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return locked_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    bool locked_ = false;
};
#endif

TEST(Check, FolderThatCannotBeWritten) {
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows folder's access list is not looked at";
#else
    ScratchDir dir;  // outlives the lock
    LockedFolder locked(dir / "locked");
    if (!locked.locked()) GTEST_SKIP() << "cannot take the right to write from a folder";
    write_file(dir / "a.bmp", small_picture());
    write_file(dir / "s.txt", std::string("a.bmp locked\\p.bmp\n#save locked\\a.pics 30 pics\n"));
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
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the check wrote into its folder";
    // The run agrees: it goes on without the preview and stops at the #save.
    const ToolRun run = run_tool(dir.path(), {"s.txt"});
    EXPECT_NE(run.output.find("locked\\p.bmp\r\n : file open error.\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("save file:locked\\a.pics\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.exit_status, 255);
#endif
}

TEST(Check, ScriptsThatCannotBeRead) {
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

}  // namespace
}  // namespace cgreel::testing
