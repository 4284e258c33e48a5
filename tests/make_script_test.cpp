// cgreel --make-script through the real binary: a folder of files, the exact
// script on standard output and notices on standard error, the exit status,
// and nothing written anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace cgreel::testing {
namespace {

// The tests spell names in UTF-8; Windows names are UTF-16.
std::filesystem::path utf8_path(const std::string& name) { return std::u8string(name.begin(), name.end()); }

// Empty files, and folders where the name ends in '/'.
void make_entries(const ScratchDir& dir, const std::vector<std::string>& entries) {
    // Entries are made in the order given, and a parent folder need not be listed:
    // "frames/sub.png/a0.png" brings its folders along.
    for (const std::string& entry : entries) {
        const std::filesystem::path path = dir.path() / utf8_path(entry);
        // back() needs a name of at least one character. The slash alone decides, so
        // "frames/sub.png/" becomes a folder that merely looks like a picture.
        if (entry.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            // For a name without a folder, such as "f1.png", the parent is the scratch folder
            // itself; create_directories accepts one that exists already.
            std::filesystem::create_directories(path.parent_path());
            // Opening the stream creates the file and the end of the block closes it. The listing
            // cases expect these empty files to be listed like pictures, so the maker has to go by
            // names and not by content.
            std::ofstream created(path);
        }
    }
}

// A made script: its first two lines, one line per picture, its #save.
std::string made(const std::string& command, const std::string& folder, const std::vector<std::string>& lines,
                 const std::string& save_name, const std::string& speed = "30") {
    // The folder is repeated as it was typed, backslashes and a closing separator included, and
    // each line ends in CR LF whatever the system.
    std::string script = "; made by cgreel --make-script " + command + "\r\n#dir " + folder + "\r\n";
    // Lines are taken as they stand, so a case passes picture names and "; not listed: ..."
    // comments in the one order the script must have.
    for (const std::string& line : lines) script += line + "\r\n";
    // The save name comes without its extension: "anim" with speed "15" gives "#save anim.pics 15
    // pics".
    return script + "#save " + save_name + ".pics " + speed + " pics\r\n";
}

// The notice on standard error of a name left out of the script.
std::string not_listed(const std::string& name, const std::string& reason) {
    // The reason must match the one in the script's own comment line word for word. The name may
    // differ: a long one is shortened in the script but given whole here.
    return "cgreel: not listed: " + name + " (" + reason + ")\r\n";
}

// Every mistake in the arguments themselves is answered with this one line; a folder or name that
// cannot be used has a message of its own.
const std::string maker_usage =
    "usage: cgreel --make-script DIR [NAME] [--fps N]   (N frames per second, 1 to 120, default 30)\r\n";

// For the plain command, with neither NAME nor --fps: the container is named after the folder and
// the speed stays at 30.
std::string frames_script(const std::vector<std::string>& lines) { return made("frames", "frames", lines, "frames"); }

// Built with a format, as MinGW's GCC 12 warns falsely on chains of string
// additions.
std::string numbered(int number) {
    // The longest name made here, "p501.png", takes 9 bytes with its closing null; snprintf would
    // cut a longer one at 16 rather than write past the end.
    char name[16];
    std::snprintf(name, sizeof name, "p%d.png", number);
    return name;
}

// One run of the maker: the entries it finds, the arguments after --make-script, and what must
// come back. Status and errors come last and have defaults, so a case that succeeds without
// notices ends after its output.
struct FolderCase {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> arguments;
    std::string output;
    int status = 0;
    std::string errors = "";
};

// Checks one run from all sides. Each case gets a scratch folder of its own, so nothing an earlier
// case made can show up in a listing.
void run_folder_case(const FolderCase& c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    make_entries(dir, c.entries);
    // Taken after the entries are made and before the tool runs: any earlier, and the entries
    // would count as files the run wrote.
    const Snapshot before = snapshot(dir.path());
    // The option always comes first, so a case that begins with "--fps" tests that word between
    // --make-script and DIR.
    std::vector<std::string> arguments = {"--make-script"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = run_tool(dir.path(), arguments);
    // Expectations rather than assertions: one wrong stream does not hide what the other stream,
    // the status and the folder look like.
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the run wrote a file";
    // No case makes an entry of this name, so if it is there the run has put it there.
    EXPECT_FALSE(std::filesystem::exists(dir / "pausebat.bat"));
}

TEST(MakeScript, ListsEveryPictureOfAFolderInNaturalOrder) {
    // The files carry their folder, "frames/p1.png", while the script's lines do not, "p1.png", as
    // its #dir line names the folder already.
    std::vector<std::string> five_hundred_and_one;
    std::vector<std::string> first_five_hundred;
    for (int i = 1; i <= 501; ++i) {
        five_hundred_and_one.push_back("frames/" + numbered(i));
        // p501.png goes to the files alone. It is last in natural order, so it is the one that
        // must be left out.
        if (i <= 500) first_five_hundred.push_back(numbered(i));
    }
    // The comment stands where the 501st picture would have been. The loop has ended by now, so it
    // follows p500.png.
    first_five_hundred.push_back("; 1 more picture left out: a script converts at most 500");
    const std::string w88(88, 'w');
    // In natural order f2 comes before f10, and for equal numbers the name with more zeros goes
    // first: p007, p07, p7. A name left out keeps its sorted place as a comment, so " lead.png"
    // stands before f1.png. With .png, w88 has 92 characters and just fits; one more w makes a
    // path of 100. The name ending in "ww" has no picture extension and so gets no notice. A
    // refusal leaves standard output empty. The Japanese literals are split before "1.png" because
    // the 1 would be read as part of the \x escape.
    const FolderCase cases[] = {
        {"numbers without leading zeros",
         {"frames/f10.png", "frames/f2.png", "frames/f1.png", "frames/f100.png", "frames/f9.png"},
         {"frames"},
         frames_script({"f1.png", "f2.png", "f9.png", "f10.png", "f100.png"})},
        {"numbers with and without leading zeros",
         {"frames/p10.bmp", "frames/p07.bmp", "frames/p8.bmp", "frames/p007.bmp", "frames/p7.bmp", "frames/p001.bmp"},
         {"frames"},
         frames_script({"p001.bmp", "p007.bmp", "p07.bmp", "p7.bmp", "p8.bmp", "p10.bmp"})},
        {"extensions in any case, other files beside",
         {"frames/a1.BMP", "frames/a2.Png", "frames/a3.JPG", "frames/a4.jpeg", "frames/a5.DIB", "frames/a6.dib",
          "frames/a7.gif", "frames/notes.txt", "frames/anim.txt", "frames/png", "frames/sub.png/",
          "frames/sub.png/a0.png", "elsewhere.png"},
         {"frames"},
         frames_script({"a1.BMP", "a2.Png", "a3.JPG", "a4.jpeg", "a5.DIB", "a6.dib"})},
        {"names with blanks",
         {"frames/my frame 2.png", "frames/ lead.png", "frames/f1.png"},
         {"frames"},
         frames_script({"; not listed:  lead.png (a blank or control byte in the name)", "f1.png",
                        "; not listed: my frame 2.png (a blank or control byte in the name)"}),
         0,
         not_listed(" lead.png", "a blank or control byte in the name") +
             not_listed("my frame 2.png", "a blank or control byte in the name")},
        {"names with Japanese characters",
         {"frames/\xe3\x82\xb3\xe3\x83\x9e" "1.png", "frames/f1.png"},
         {"frames"},
         frames_script({"f1.png", "; not listed: \xe3\x82\xb3\xe3\x83\x9e" "1.png (a byte of 128 or more in the name)"}),
         0, not_listed("\xe3\x82\xb3\xe3\x83\x9e" "1.png", "a byte of 128 or more in the name")},
        {"names a script reads as a command, a comment or two words",
         {"frames/#dir.png", "frames/;1.png", "frames/a=b.png", "frames/b#;.png"},
         {"frames"},
         frames_script({"; not listed: #dir.png (the name begins with #, ;, // or /*)",
                        "; not listed: ;1.png (the name begins with #, ;, // or /*)",
                        "; not listed: a=b.png (an = inside the name ends the word)", "b#;.png"}),
         0,
         not_listed("#dir.png", "the name begins with #, ;, // or /*") +
             not_listed(";1.png", "the name begins with #, ;, // or /*") +
             not_listed("a=b.png", "an = inside the name ends the word")},
        // frames\ and 92 characters make a path of 99.
        {"names of 92 and 93 characters",
         {"frames/" + w88 + ".png", "frames/" + w88 + "w.png", "frames/" + w88 + "ww"},
         {"frames"},
         frames_script({w88 + ".png",
                        "; not listed: " + w88.substr(0, 60) + "... (too long: a script's paths hold 99 characters)"}),
         0, not_listed(w88 + "w.png", "too long: a script's paths hold 99 characters")},
        {"501 pictures", five_hundred_and_one, {"frames"}, frames_script(first_five_hundred), 0,
         "cgreel: 1 picture past the 500th left out\r\n"},
        {"an empty folder", {"frames/"}, {"frames"}, frames_script({})},
        {"a folder with only other files", {"frames/readme.txt"}, {"frames"}, frames_script({})},
        {"NAME given", {"frames/f1.png"}, {"frames", "anim"}, made("frames anim", "frames", {"f1.png"}, "anim")},
        {"NAME with a folder in it", {"frames/f1.png"}, {"frames", "out\\anim"},
         made("frames out\\anim", "frames", {"f1.png"}, "out\\anim")},
        {"a folder in a folder", {"clips/frames/f1.png"}, {"clips/frames"},
         made("clips/frames", "clips/frames", {"f1.png"}, "frames")},
        // Read as the script will read it, '\' a separator everywhere.
        {"a folder written with backslashes", {"clips/frames/f1.png"}, {"clips\\frames\\"},
         made("clips\\frames\\", "clips\\frames\\", {"f1.png"}, "frames")},
        {"the current folder, named", {"f1.png", "f2.bmp"}, {".", "anim"}, made(". anim", ".", {"f1.png", "f2.bmp"}, "anim")},
        // Standard output holds nothing but a script: refusals go to
        // standard error.
        {"a missing folder", {}, {"missing"}, "", 255, "cgreel: the folder missing cannot be read\r\n"},
        {"a file for a folder", {"f1.png"}, {"f1.png"}, "", 255, "cgreel: the folder f1.png cannot be read\r\n"},
        {"a folder name with a blank", {"my frames/f1.png"}, {"my frames"}, "", 255,
         "cgreel: a script cannot hold the folder name my frames: a blank or control byte in the name\r\n"},
        {"a folder name with Japanese characters", {"\xe7\x94\xbb/f1.png"}, {"\xe7\x94\xbb"}, "", 255,
         "cgreel: a script cannot hold the folder name \xe7\x94\xbb: a byte of 128 or more in the name\r\n"},
        {"a folder name of 99 characters", {}, {std::string(99, 'd')}, "", 255,
         "cgreel: a script cannot hold the folder name " + std::string(99, 'd') +
             ": too long: a script's paths hold 99 characters\r\n"},
        {"a NAME with a blank", {"frames/f1.png"}, {"frames", "my anim"}, "", 255,
         "cgreel: a script cannot hold the container name my anim.pics: a blank or control byte in the name\r\n"},
        {"no NAME for the current folder", {"f1.png"}, {"."}, "", 255,
         "cgreel: the folder name . gives no container name a script can hold; give NAME\r\n"},
        {"no folder", {}, {}, "", 255, maker_usage},
        {"a word too many", {"frames/f1.png"}, {"frames", "anim", "more"}, "", 255, maker_usage},
    };
    for (const FolderCase& c : cases) run_folder_case(c);
}

// The speed the frames were taken at goes into the script's #save, and the
// first line repeats the command that made it.
TEST(MakeScript, SavesAtTheSpeedAskedFor) {
    // Shared by every case but the last, whose folder has to be missing.
    const std::vector<std::string> pictures = {"frames/f1.png"};
    // --fps may stand anywhere after --make-script, but the script's first line puts it last:
    // "--fps 24 frames anim" is repeated as "frames anim --fps 24". 1 and 120 are still taken, 0
    // and 121 are not. The number must fill its word, so 15x is refused, and a second --fps is
    // refused even with the same value. The last case shows that a valid --fps does not turn a
    // folder error into the usage line.
    const FolderCase cases[] = {
        {"--fps 15", pictures, {"frames", "--fps", "15"}, made("frames --fps 15", "frames", {"f1.png"}, "frames", "15")},
        {"the slowest", pictures, {"frames", "--fps", "1"}, made("frames --fps 1", "frames", {"f1.png"}, "frames", "1")},
        {"the fastest", pictures, {"frames", "--fps", "120"},
         made("frames --fps 120", "frames", {"f1.png"}, "frames", "120")},
        {"--fps before DIR and NAME", pictures, {"--fps", "24", "frames", "anim"},
         made("frames anim --fps 24", "frames", {"f1.png"}, "anim", "24")},
        {"--fps between them", pictures, {"frames", "--fps", "24", "anim"},
         made("frames anim --fps 24", "frames", {"f1.png"}, "anim", "24")},
        {"--fps 0", pictures, {"frames", "--fps", "0"}, "", 255, maker_usage},
        {"--fps 121", pictures, {"frames", "--fps", "121"}, "", 255, maker_usage},
        {"--fps -15", pictures, {"frames", "--fps", "-15"}, "", 255, maker_usage},
        {"--fps 15x", pictures, {"frames", "--fps", "15x"}, "", 255, maker_usage},
        {"--fps without a number", pictures, {"frames", "--fps"}, "", 255, maker_usage},
        {"--fps twice", pictures, {"frames", "--fps", "15", "--fps", "15"}, "", 255, maker_usage},
        {"--fps alone", pictures, {"--fps", "15"}, "", 255, maker_usage},
        {"a refusal after --fps", {}, {"missing", "--fps", "15"}, "", 255,
         "cgreel: the folder missing cannot be read\r\n"},
    };
    for (const FolderCase& c : cases) run_folder_case(c);
}

// File managers show F13.BMP after f1.bmp and f2.png. (Names that differ in
// case alone are one file on Windows; their order is the natural order's.)
TEST(MakeScript, ListsNamesOfEitherCaseInOneOrder) {
    // By bytes, F13.BMP would come first, as 'F' (0x46) is below 'f' (0x66). With case set aside
    // the numbers decide: 1, 2, 13, then shot 9 before Shot 10. The names themselves keep their
    // case in the script.
    run_folder_case({"names in both cases",
                     {"frames/F13.BMP", "frames/f2.png", "frames/f1.bmp", "frames/Shot10.jpg", "frames/shot9.jpg"},
                     {"frames"},
                     frames_script({"f1.bmp", "f2.png", "F13.BMP", "shot9.jpg", "Shot10.jpg"})});
}

TEST(MakeScript, NamesOnlyPosixFilesCanHave) {
    // The skip returns from the test, so none of these names is ever created on Windows.
    if (on_windows) GTEST_SKIP() << "Windows file names hold no control character, no '\\' and no lone byte";
    // Control bytes are shown as '?'. Written raw, the line end in "c\nd.png" would break the
    // comment in two and leave "d.png" as a script line of its own. A backslash and bytes of 128
    // or more cannot do that and are repeated unchanged.
    const FolderCase cases[] = {
        {"a tab, a line end and the byte 26", {"frames/a\tb.png", "frames/c\nd.png", "frames/e\x1a" ".png"},
         {"frames"},
         frames_script({"; not listed: a?b.png (a blank or control byte in the name)",
                        "; not listed: c?d.png (a blank or control byte in the name)",
                        "; not listed: e?.png (a blank or control byte in the name)"}),
         0,
         not_listed("a?b.png", "a blank or control byte in the name") +
             not_listed("c?d.png", "a blank or control byte in the name") +
             not_listed("e?.png", "a blank or control byte in the name")},
        {"a backslash", {"frames/a\\b.png"}, {"frames"},
         frames_script({"; not listed: a\\b.png (a \\ in the name is a folder separator)"}), 0,
         not_listed("a\\b.png", "a \\ in the name is a folder separator")},
        {"Shift_JIS bytes", {"frames/\x93\xfa.bmp"}, {"frames"},
         frames_script({"; not listed: \x93\xfa.bmp (a byte of 128 or more in the name)"}), 0,
         not_listed("\x93\xfa.bmp", "a byte of 128 or more in the name")},
    };
    for (const FolderCase& c : cases) run_folder_case(c);
}

std::filesystem::path examples_folder() {
    // Two steps up from the data folder: root/tests/data gives root/examples. A slash at the end
    // of the defined path would use up one of the steps.
    return std::filesystem::path(CGREEL_TEST_DATA).parent_path().parent_path() / "examples";
}

// The first words of the script's picture lines.
std::vector<std::string> picture_lines(const std::string& script) {
    std::vector<std::string> pictures;
    std::size_t start = 0;
    // Only lines closed by CR LF are seen; text after the last one is dropped. The step of 2
    // passes over both bytes of the line end.
    for (std::size_t end; (end = script.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = script.substr(start, end - start);
        // An empty line is not skipped: its line[0] is the null character, so it is kept as an
        // empty name and a comparison with the folder's files fails. Without a blank, find gives
        // npos and the whole line is the name.
        if (line[0] != ';' && line[0] != '#') pictures.push_back(line.substr(0, line.find(' ')));
    }
    return pictures;
}

// The pictures of the example's own script, in its order, each once.
std::vector<std::string> example_pictures() {
    std::ifstream example(examples_folder() / "demo.txt");
    std::vector<std::string> pictures;
    for (std::string line; std::getline(example, line);) {
        // rfind with position 0 can match at the very start only, so a "//" further along does not
        // turn a picture line into a comment.
        if (line.empty() || line[0] == ';' || line[0] == '#' || line.rfind("//", 0) == 0) continue;
        // getline takes off the '\n' but leaves the '\r' of a CR LF line, which would otherwise
        // become part of a name that stands alone on its line.
        const std::string picture = line.substr(0, line.find_first_of(" \r"));
        // The example may show a picture several times; the first time fixes its place in the
        // list.
        if (std::find(pictures.begin(), pictures.end(), picture) == pictures.end()) pictures.push_back(picture);
    }
    return pictures;
}

// The example's own script moves its window around; the made script must
// give the container that its pictures give with the start values, listed
// in the order the example lists them.
TEST(MakeScript, TheScriptForTheExamplePicturesConvertsThem) {
    ScratchDir dir;
    // Without the recursive option, copy takes the files directly in the folder and no subfolders.
    std::filesystem::copy(examples_folder() / "pictures", dir / "pictures");
    const ToolRun made_run = run_tool(dir.path(), {"--make-script", "pictures"});
    // An assertion, as everything below works on the script this run printed.
    ASSERT_EQ(made_run.exit_status, 0) << made_run.output;
    write_file(dir / "made.txt", made_run.output);

    // Zero-padded numbers: byte order is natural order here.
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "pictures")) {
        pictures.push_back(entry.path().filename().string());
    }
    // A directory_iterator gives entries in no set order, so they are sorted before they are
    // compared.
    std::sort(pictures.begin(), pictures.end());
    const std::vector<std::string> listed = picture_lines(made_run.output);
    // Nothing is filtered out of the folder's names, so this also needs the examples folder to
    // hold only pictures that a script can list.
    EXPECT_EQ(listed, pictures);
    std::vector<std::string> also_in_example;
    const std::vector<std::string> in_example = example_pictures();
    // copy_if keeps the order of the made script. The comparison after it therefore fails both on
    // a picture of the example that is missing and on two that have changed places.
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(also_in_example), [&](const std::string& name) {
        return std::find(in_example.begin(), in_example.end(), name) != in_example.end();
    });
    EXPECT_EQ(also_in_example, in_example);

    // The same pictures and speed in a plain script, with bare '\n' line ends and no comment line.
    // It saves under another name, so neither container overwrites the other.
    std::string by_hand = "#dir pictures\n";
    for (const std::string& picture : pictures) by_hand += picture + "\n";
    write_file(dir / "by_hand.txt", by_hand + "#save by_hand.pics 30 pics\n");

    const ToolRun converted = run_tool(dir.path(), {"made.txt"});
    EXPECT_EQ(converted.exit_status, 0) << converted.output;
    ASSERT_EQ(run_tool(dir.path(), {"by_hand.txt"}).exit_status, 0);
    // The name comes from the folder, as no NAME was given.
    const Bytes container = read_file(dir / "pictures.pics");
    // Two empty containers would also compare equal, so the comparison below means something only
    // after this.
    EXPECT_FALSE(container.empty());
    EXPECT_TRUE(container == read_file(dir / "by_hand.pics"));
}

}  // namespace
}  // namespace cgreel::testing
