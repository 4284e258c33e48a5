// The tool as the user meets it, through the real binary only: each case is
// a command line, a script and the files beside it, and ends with the
// console bytes, the exit status and every file the run wrote. Containers
// are read back by their documented layout, not by the tool's own code.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bmp_builder.hpp"
#include "common/little_endian.hpp"
#include "container_decoding.hpp"
#include "script/script_parser.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using namespace shown;

using picture_test::BmpFields;
using picture_test::bmp24;
using picture_test::bmp_bytes;

// What one picture comes to in a run of its own: its levels, and the length of its PICS frame,
// which the press_size lines print.
struct Reference {
    Levels levels;
    std::size_t pics_size = 0;
};

// The frame one picture gives on its own under the start values, read back
// from both formats: every longer run under those values must give the
// same frame for it.
const Reference& reference(const Bytes& picture) {
    // Keyed by the picture's bytes, so each distinct picture costs one run of the tool however
    // many cases use it. A std::map never moves its entries, so the references handed out stay
    // valid as others are added.
    static std::map<Bytes, Reference, BytesOrder> known;
    auto found = known.find(picture);
    if (found != known.end()) return found->second;
    ScratchDir dir;
    write_file(dir / "p.bmp", picture);
    // Both containers come from the same single frame, which lets the two formats be checked
    // against each other.
    write_file(dir / "s.txt", std::string("p.bmp\n#save r.beta 30 beta\n#save r.pics 30 pics\n"));
    ToolRun run = run_tool(dir.path(), {"s.txt"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    Container beta = read_container(read_file(dir / "r.beta"));
    Container pics = read_container(read_file(dir / "r.pics"));
    // Starts with a level no frame may have, so a BETA file that cannot be read fails the check
    // for levels past 12 below.
    Reference r{Levels(pixels_per_frame, 0xff), 0};
    // The size is checked before beta_levels reads the frame.
    if (beta.sound && beta.data.size() == 1 && beta.data[0].size() == beta_frame_bytes) {
        r.levels = beta_levels(beta.data[0]);
    }
    EXPECT_TRUE(std::all_of(r.levels.begin(), r.levels.end(), [](std::uint8_t l) { return l <= 12; }))
        << "the BETA frame of a lone picture holds a level past 12";
    // The PICS frame, decoded separately, must give the very levels the BETA frame gave.
    EXPECT_TRUE(pics.sound && pics.data.size() == 1 && pics_levels(pics.data[0]) == r.levels)
        << "the PICS frame of a lone picture is not its BETA frame";
    if (!pics.data.empty()) r.pics_size = pics.data[0].size();
    // Stored even when an expectation above failed, so a fault is reported once and not by every
    // later case with this picture.
    return known.emplace(picture, r).first->second;
}

// A new frame shows its picture; a duplicate names the earlier frame.
struct Frame {
    // Used only while duplicate_of is negative; a duplicate leaves it empty.
    Bytes picture;
    int duplicate_of = -1;
};

Frame shows(const Bytes& picture) { return {picture}; }
// The frame is counted from 0 as in the container, while press_size counts from 1 as on the
// console.
Frame duplicate_of(int frame) { return {{}, frame}; }

// One container a run must write. The frames stand in script order with duplicates included, and
// the file name uses forward slashes even where the script has backslashes.
struct Saved {
    std::string file;
    std::string magic;
    std::uint32_t speed;
    std::vector<Frame> frames;
};

// Walks two lists at different speeds: sizes has an entry for every frame, data only for frames
// that are new. With frames A, B and a repeat of A there are three sizes and two blocks of data.
void expect_container(const ScratchDir& dir, const Saved& expected) {
    SCOPED_TRACE(expected.file);
    Container c = read_container(read_file(dir / expected.file));
    EXPECT_TRUE(c.sound);
    EXPECT_EQ(c.magic, expected.magic);
    EXPECT_EQ(c.speed, expected.speed);
    // Fatal, because the loop indexes sizes by the expected frame number.
    ASSERT_EQ(c.sizes.size(), expected.frames.size());
    std::size_t next_data = 0;
    for (std::size_t k = 0; k < expected.frames.size(); ++k) {
        const Frame& frame = expected.frames[k];
        if (frame.duplicate_of >= 0) {
            // A duplicate carries no data, only the flag with the number of the earlier frame
            // added; next_data therefore stays where it is.
            EXPECT_EQ(c.sizes[k], duplicate_flag + frame.duplicate_of) << "frame " << k;
            continue;
        }
        ASSERT_LT(next_data, c.data.size()) << "frame " << k;
        const Bytes& data = c.data[next_data++];
        // Left empty when a BETA frame has the wrong length, and an empty optional equals no
        // levels, so the comparison below fails without decoding a short frame.
        std::optional<Levels> levels;
        if (expected.magic == "BETA") {
            EXPECT_EQ(data.size(), beta_frame_bytes) << "frame " << k;
            if (data.size() == beta_frame_bytes) levels = beta_levels(data);
        } else {
            levels = pics_levels(data);
        }
        // Compares with the picture's lone run, so anything a neighbouring frame or setting left
        // behind would show here.
        EXPECT_TRUE(levels == reference(frame.picture).levels) << "frame " << k << " is not its picture";
    }
}

// One run of the tool and all it must leave behind. The cases use designated initializers, which
// C++ wants in the order of declaration, so a new field belongs where existing cases can still
// name theirs in order. The defaults describe an empty script that runs clean and prints nothing.
struct Case {
    const char* name = "";
    std::vector<std::string> arguments = {"s.txt"};
    // Anything but "C" makes run_case repeat the run in the C locale before it looks for the
    // failing line.
    std::string locale = "C";
    std::string script = "";                  // written as s.txt
    std::map<std::string, Bytes> files = {};  // further files, directories made as needed
    std::vector<std::string> held_open = {};  // on Windows, held open elsewhere all through the run
    std::string output = "";
    bool output_is_prefix = false;  // the output only begins with the text shown
    int status = 0;
    // The only files the run may write or change, beside pausebat.bat:
    std::vector<Saved> containers = {};
    // Files compared byte for byte, for containers small enough to spell out.
    std::map<std::string, Bytes> exact = {};
    // Previews are checked for their size alone, not for what they show.
    std::vector<std::string> previews = {};
    // False for runs that end before the pause file is written, such as --help or a refused -j,
    // and where something stands in its way.
    bool pause_file = true;
    // A PNG or JPEG the run stops at because it does not decode, as the line
    // on standard error names it: "PATH is a PNG".
    std::string undecoded = "";
};

// Lays out the same folder for the run, for its check and for each shortened script, so that their
// results can be compared.
void put_case_files(const ScratchDir& dir, const Case& c) {
    // A directory with a file in it, to be named where a file is wanted and
    // to show that nothing in it is touched.
    std::filesystem::create_directory(dir / "sub");
    write_file(dir / "sub" / "keep.txt", std::string("keep"));
    // Written even when the arguments name another script. The case's own files come after it, so
    // one of them called s.txt would replace it.
    write_file(dir / "s.txt", c.script);
    for (const auto& [name, bytes] : c.files) {
        // For a name without a folder the parent is the scratch directory itself, which is there
        // already.
        std::filesystem::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
    }
}

// run is what the tool printed and returned.
void run_case_once(const Case& c, const std::vector<std::string>& arguments, ToolRun& run) {
    // The result goes out through run and not as a return value, because the ASSERT macros need a
    // function that returns void.
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    put_case_files(dir, c);
    // Taken after the files are laid out, so that later differences can only come from the run.
    const Snapshot before = snapshot(dir.path());
    {
#if defined(_WIN32)
        // Lives only in this block: the handles close before the checks below read the files.
        std::vector<std::unique_ptr<HeldOpen>> held;
        for (const std::string& name : c.held_open) {
            held.push_back(std::make_unique<HeldOpen>(dir / name));
            // If the file is not really held, the case would test nothing, so it stops here.
            ASSERT_TRUE(held.back()->held()) << name;
        }
#endif
        run = run_tool(dir.path(), arguments, c.locale);
    }
    expect_console(run, c.output, c.output_is_prefix);
    EXPECT_EQ(run.exit_status, c.status);
    const Snapshot after = snapshot(dir.path());
    if (c.pause_file) {
        EXPECT_EQ(read_text(dir / "pausebat.bat"), "pause\r\n");
    } else {
        // A pause file is a failure too where none is expected, for instance after --version.
        EXPECT_FALSE(after.count("pausebat.bat"));
    }
    // Gathers every file the case allows to change; whatever else differs between the snapshots
    // fails at the end.
    std::vector<std::string> outputs = c.previews;
    for (const Saved& saved : c.containers) {
        outputs.push_back(saved.file);
        expect_container(dir, saved);
    }
    for (const auto& [name, bytes] : c.exact) {
        outputs.push_back(name);
        EXPECT_EQ(read_file(dir / name), bytes) << name;
    }
    for (const std::string& name : c.previews) EXPECT_EQ(read_file(dir / name).size(), preview_bytes) << name;
    outputs.push_back("pausebat.bat");  // checked on its own above
    expect_only_outputs_touched(before, after, outputs);
}

// A run of the case's command line over its files, with the script file
// holding script instead.
ToolRun run_with_script(const Case& c, const std::string& script_file, const std::string& script) {
    // A new folder each time, so nothing an earlier cut of the script wrote can influence this
    // one.
    ScratchDir dir;
    put_case_files(dir, c);
    // Comes after the case's files and so replaces the script among them.
    write_file(dir / script_file, script);
    return run_tool(dir.path(), c.arguments);
}

bool ends_with(const std::string& text, const std::string& end) {
    // The length is compared first, since the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The line a failed run stops at: the first line whose script, cut after
// it, fails; 0 when the script itself is at fault, before any line.
int line_a_run_stops_at(const Case& c, const ToolRun& run) {
    for (const std::string* script_fault : {&no_script, &script_unreadable, &script_too_large}) {
        if (ends_with(run.output, report(*script_fault, 0))) return 0;
    }
    // The command line may spell the script with backslashes, while the keys of files use forward
    // slashes.
    std::string script_file = c.arguments[0];
    std::replace(script_file.begin(), script_file.end(), '\\', '/');
    // The script is either the one written as s.txt or one of the case's files; at() throws for a
    // name that is neither.
    const Bytes& file = script_file == "s.txt" ? text(c.script) : c.files.at(script_file);
    const std::string script(file.begin(), file.end());
    // Offsets just past each line, so that a prefix up to one of them is a whole number of lines.
    // For the text "a\nb" they are 2 and 3.
    std::vector<std::size_t> line_ends;
    for (std::size_t at = script.find('\n'); at != std::string::npos; at = script.find('\n', at + 1)) {
        line_ends.push_back(at + 1);
    }
    // Adds a last line that has no newline; an empty script gets one line that ends at 0.
    if (line_ends.empty() || line_ends.back() != script.size()) line_ends.push_back(script.size());
    // Lines that ran stay as they ran when the script is cut after them.
    std::size_t clean = 0;
    // The search keeps two counts: a script cut after clean lines runs through, one cut after
    // failing lines does not. The whole script is known to fail, so failing starts at its length.
    std::size_t failing = line_ends.size();
    // With five lines and a fault in the third, middle is 2 and runs clean, then 3 and fails,
    // which leaves 3. Halving matters for the scripts of 500 lines, where every probe is a run of
    // the tool.
    while (failing - clean > 1) {
        const std::size_t middle = (clean + failing) / 2;
        // Lines count from 1 and line_ends from 0, hence the minus one.
        const ToolRun cut = run_with_script(c, script_file, script.substr(0, line_ends[middle - 1]));
        if (cut.exit_status == 0) {
            clean = middle;
        } else {
            failing = middle;
        }
    }
    return static_cast<int>(failing);
}

// The line of the check's first error; 0 for an error about the script as
// a whole or the command line, -1 when there is none.
int first_error_line(const ToolRun& check) {
    // Reads only lines that end in CR LF; line_start always stands just past the last ending
    // found.
    std::size_t line_start = 0;
    for (std::size_t end = check.output.find("\r\n"); end != std::string::npos;
         line_start = end + 2, end = check.output.find("\r\n", line_start)) {
        const std::string line = check.output.substr(line_start, end - line_start);
        const std::size_t error = line.find(": error: ");
        // Skips whatever is not an error, such as warnings, and goes on to the next line.
        if (error == std::string::npos) continue;
        // Looks back from the error mark for the colon before the number. In "s.txt:3: error: "
        // the mark is at 7 and that colon at 5, which leaves "3".
        const std::size_t colon = line.rfind(':', error - 1);
        const std::string number = colon == std::string::npos ? "" : line.substr(colon + 1, error - colon - 1);
        // Without the digits test, a message that has a path or the tool's name in this place
        // would reach stoi, which throws on text that is no number.
        const bool numbered = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
        return numbered ? std::stoi(number) : 0;
    }
    // A check that fails without any error line still counts as an error, one about the script as
    // a whole.
    return check.exit_status == 0 ? -1 : 0;
}

// A first argument with a dash is an option, and such runs have no stop line or check to compare.
// Empty arguments count as a script run, because the tool then reports that no script was named;
// they are tested first so that [0][0] is never read from an empty string.
bool runs_a_script(const Case& c) { return c.arguments.empty() || c.arguments[0].empty() || c.arguments[0][0] != '-'; }

// The check of the case's script, in a folder of the case's files: it
// writes nothing there, finds no error where the run runs clean, and finds
// its first error on the line where the run stops.
void expect_check_agrees(const Case& c, const ToolRun& run, int stop_line) {
    SCOPED_TRACE(std::string(c.name) + ", --check");
    // Only a write finds a full disk or a file held open elsewhere.
    if (run.output.find("file write error.") != std::string::npos) return;
    std::vector<std::string> arguments = {"--check"};
    // Only the script is passed on. Without one the check is called with its option alone and must
    // fail as well.
    if (!c.arguments.empty()) arguments.push_back(c.arguments[0]);
    ScratchDir dir;
    put_case_files(dir, c);
    const Snapshot before = snapshot(dir.path());
    const ToolRun check = run_tool(dir.path(), arguments);
    // The comparison covers the whole folder, so even a pause file written by the check would fail
    // here.
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the check wrote into its folder";
    const int line = first_error_line(check);
    // A check reads a PNG's or a JPEG's headers alone: their damaged data it
    // leaves to the run, which says so on standard error.
    if (run.exit_status == 0 || !c.undecoded.empty()) {
        EXPECT_EQ(check.exit_status, 0) << check.output;
        EXPECT_EQ(line, -1) << check.output;
        return;
    }
    // A failed run needs a failed check with the same exit status, not merely an error line in its
    // output.
    EXPECT_EQ(check.exit_status, 255) << check.output;
    // stop_line is 0 for a script that could not be read, and first_error_line gives 0 for an
    // error without a line number, so the two meet there too.
    EXPECT_EQ(line, stop_line) << check.output;
}

// Spelled out in full and compared exactly, so a change to the tool's short usage has to be made
// here as well.
const std::string short_usage =
    "usage: cgreel [-j N] SCRIPT\r\n"
    "       cgreel --check SCRIPT\r\n"
    "       cgreel --info FILE\r\n"
    "       cgreel --unpack FILE DIR [--fps N] [--scale N]\r\n"
    "       cgreel --make-script DIR [NAME] [--fps N]\r\n"
    "cgreel --help lists every option and script command.\r\n";

// What a script run says on standard error: a warning of the arguments
// after the script, and after a failure where the run stopped, or the usage
// when no script was named.
std::string expected_errors(const Case& c, const ToolRun& run, int stop_line) {
    std::string errors;
    const std::string script = c.arguments.empty() ? "" : c.arguments[0];
    // For the arguments missing.txt and s.txt this gives "a run reads one script, missing.txt; not
    // read: s.txt". The warning comes first and appears whether or not the run then fails.
    if (c.arguments.size() > 1) {
        errors += "cgreel: warning: a run reads one script, " + script + "; not read:";
        for (std::size_t i = 1; i < c.arguments.size(); ++i) errors += " " + c.arguments[i];
        errors += "\r\n";
    }
    // A run that succeeds says nothing beyond that warning.
    if (run.exit_status == 0) return errors;
    // With no script there is no place to name, so the usage stands where the stop line would.
    if (script.empty()) return errors + short_usage;
    const std::string where = stop_line == 0 ? ": the run stopped before its first line"
                                             : ":" + std::to_string(stop_line) + ": the run stopped here";
    const std::string undecoded = c.undecoded.empty() ? "" : " (" + c.undecoded + " that does not decode)";
    return errors + "cgreel: " + script + where + undecoded + "; cgreel --check " + script +
           " lists every problem\r\n";
}

// Every case gives the same result however many pictures are in flight, and
// the check of its script agrees with it.
void run_case(const Case& c) {
    // The first run's result, against which the standard error of the others is held. Console
    // output and files need no such comparison, as run_case_once checks them against the case each
    // time.
    std::optional<ToolRun> first;
    for (const std::vector<std::string>& arguments : with_each_job_count(c.arguments)) {
        SCOPED_TRACE(arguments.size() > 1 && arguments[0] == "-j" ? "-j " + arguments[1] : "no -j");
        ToolRun run{};
        run_case_once(c, arguments, run);
        if (!first) first = run;
        EXPECT_EQ(run.errors, first->errors);
    }
    // Option runs are done: what follows needs a script that can be cut and checked.
    if (!runs_a_script(c)) return;
    // The search for the stop line compares console text with reports as the C locale prints them,
    // so a case in another locale is run once more in that one.
    const ToolRun run = c.locale == "C" ? *first : run_with_script(c, "s.txt", c.script);
    // -1 stands for a run with no stop line; expected_errors returns before using it when the run
    // succeeded.
    const int stop_line = run.exit_status == 0 ? -1 : line_a_run_stops_at(c, run);
    EXPECT_EQ(first->errors, expected_errors(c, run, stop_line)) << c.name;
    expect_check_agrees(c, run, stop_line);
}

// The path is printed back exactly as it was given, however long it is and whatever percent signs,
// quotes or backslashes it holds.
std::string unreadable(const std::string& path) {
    return "file open error.\r\nFILE NAME = " + path + "\r\n" + report(script_unreadable, 0);
}

// The speed is text because it is what the console shows, not what the script says: "+30" is shown
// as 30, and a missing speed as 0. These lines appear before speed and format are checked, so
// refused saves print them too.
std::string saved(const std::string& file, const std::string& speed, const std::string& format) {
    return "save file:" + file + "\r\nspeed = " + speed + "\r\nformat= " + format + "\r\n";
}

// The line for a new frame, numbered by its place among all frames
// (duplicates included), with the PICS size its picture has on its own.
std::string press_size(int frame, const Bytes& picture) {
    // Padded to three digits, so frame 1 is "No.001". The buffer leaves room beyond the 500 frames
    // a run takes.
    char number[8];
    // Duplicates print no line of their own but still take a number: after frames 1 and 2 and two
    // repeats, the next line is No.005.
    std::snprintf(number, sizeof number, "%03d", frame);
    return std::string("No.") + number + ":press_size = " + std::to_string(reference(picture).pics_size) + "\r\n";
}

std::string repeat(const std::string& s, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += s;
    return result;
}

// The multiplication copies one byte into all three channels: x = 10, y = 20 gives 50, or 0x32,
// and so the grey 0x323232.
std::uint32_t diagonal(int x, int y) { return static_cast<std::uint32_t>((x + 2 * y) % 256) * 0x010101; }

// Red follows the squared distance from the point (100, 60), green is x and blue is y. At that
// point the colour is 0x00643C; away from it every channel differs, which makes a shifted or
// mirrored picture easy to tell.
std::uint32_t rings(int x, int y) {
    int d = ((x - 100) * (x - 100) + (y - 60) * (y - 60)) / 40;
    return static_cast<std::uint32_t>(d % 256) << 16 | static_cast<std::uint32_t>(x % 256) << 8 |
           static_cast<std::uint32_t>(y % 256);
}

// Built once and shared. It serves the cases where the picture's content does not matter, only
// that it loads.
const Bytes& small_picture() {
    static const Bytes picture = bmp24(16, 11, diagonal);
    return picture;
}

// Only the beginning of the output, up to the first word of the usage, so cases that expect it
// must also set output_is_prefix.
const std::string refused_jobs = "cgreel: -j and --jobs take a number of pictures from 1 to 64\r\nusage: cgreel";

// Covers what is decided before or around the script's lines. 65,534 bytes is the longest script
// that runs, whether they are one line or many, and 65,535 is refused. Every failure here ends
// with status 255, and a refused job count leaves no pause file either.
TEST(EndToEnd, CommandLineAndScriptFile) {
    // Far longer than the 99 characters a path inside a script may have; the script's own path is
    // still printed back whole.
    const std::string long_path(300, 'p');
    const Case cases[] = {
        {.name = "no script named", .arguments = {}, .output = report(no_script, 0), .status = 255},
        {.name = "empty path", .arguments = {""}, .output = report(no_script, 0), .status = 255},
        {.name = "missing script", .arguments = {"nothing.txt"}, .output = unreadable("nothing.txt"), .status = 255},
        {.name = "directory as script", .arguments = {"sub"}, .output = unreadable("sub"), .status = 255},
        {.name = "percent in the path", .arguments = {"a%sb%n.txt"}, .output = unreadable("a%sb%n.txt"),
         .status = 255},
        // Arrives as one argument, byte for byte, however the platform
        // hands arguments over.
        {.name = "blanks, quotes and backslashes in the path", .arguments = {"a b\t\"c\" d\\\\\"e\\ f\\"},
         .output = unreadable("a b\t\"c\" d\\\\\"e\\ f\\"), .status = 255},
        {.name = "path of 300 bytes", .arguments = {long_path}, .output = unreadable(long_path), .status = 255},
        {.name = "later arguments ignored", .arguments = {"missing.txt", "s.txt"}, .script = "#mesh_off\n",
         .output = unreadable("missing.txt"), .status = 255},
        {.name = "backslash path to the script", .arguments = {"sub\\script.txt"},
         .files = {{"sub/script.txt", text("#area 0\n")}}, .output = report(area_range, 0), .status = 255},
        {.name = "script of 65,535 bytes", .script = std::string(65535, '\n'), .output = report(script_too_large, 0),
         .status = 255},
        {.name = "65,534 empty lines", .script = std::string(65534, '\n')},
        {.name = "one blank line of 65,534 bytes", .script = std::string(65533, ' ') + "\n"},
        {.name = "empty script", .script = ""},
        {.name = "comment and blank lines", .script = "; only a comment\r\n\r\n"},
        {.name = "every setting at a limit",
         .script = "#dir pics\n#dirout out\n#mesh_off\n#adjust_off\n#area 50\n#xpos -50\n#ypos 50\n#area_loop\n"},
        {.name = "binary garbage", .script = std::string("\x01\xff\x80#\x1b[2J\x7f\x00\x90\x93", 10),
         .output = "convert #: output [2J#\r\n : file open error.\r\n" + report(picture_unreadable, 1), .status = 255},
        {.name = "line of 10,000 bytes", .script = std::string(10000, 'x') + "\n", .output = report(path_too_long, 1),
         .status = 255},
        {.name = "--help", .arguments = {"--help"}, .output = "usage: cgreel", .output_is_prefix = true,
         .pause_file = false},
        {.name = "-h", .arguments = {"-h"}, .output = "usage: cgreel", .output_is_prefix = true, .pause_file = false},
        {.name = "--version", .arguments = {"--version"}, .output = "cgreel " CGREEL_VERSION "\r\n", .output_is_prefix = true,
         .pause_file = false},
        // A number of pictures in flight that is no number of pictures is
        // refused before anything runs: no pause file, no script read.
        {.name = "-j 0", .arguments = {"-j", "0", "s.txt"}, .script = "#mesh_off\n", .output = refused_jobs,
         .output_is_prefix = true, .status = 255, .pause_file = false},
        {.name = "-j 65", .arguments = {"-j", "65", "s.txt"}, .output = refused_jobs, .output_is_prefix = true,
         .status = 255, .pause_file = false},
        {.name = "-j -2", .arguments = {"-j", "-2", "s.txt"}, .output = refused_jobs, .output_is_prefix = true,
         .status = 255, .pause_file = false},
        {.name = "-j four", .arguments = {"-j", "four", "s.txt"}, .output = refused_jobs, .output_is_prefix = true,
         .status = 255, .pause_file = false},
        {.name = "-j 8x", .arguments = {"--jobs", "8x", "s.txt"}, .output = refused_jobs, .output_is_prefix = true,
         .status = 255, .pause_file = false},
        {.name = "-j without a number", .arguments = {"-j"}, .output = refused_jobs, .output_is_prefix = true,
         .status = 255, .pause_file = false},
        {.name = "--jobs 64", .arguments = {"--jobs", "64", "s.txt"}, .script = "#mesh_off\n"},
        {.name = "-j 3 without a script", .arguments = {"-j", "3"}, .output = report(no_script, 0), .status = 255},
        {.name = "old pause file", .arguments = {}, .files = {{"pausebat.bat", text("rm -rf everything\r\n")}},
         .output = report(no_script, 0), .status = 255},
        // No pause file can be written; the run goes on without one.
        {.name = "directory in the way of the pause file", .arguments = {},
         .files = {{"pausebat.bat/keep.txt", text("keep")}}, .output = report(no_script, 0), .status = 255,
         .pause_file = false},
    };
    // Each case runs once for every job count and, when it names a script, is also compared with
    // --check.
    for (const Case& c : cases) run_case(c);
}

// Opening succeeds and the first read fails, since nothing is mapped at address 0 of a process.
// The run must end like one whose script is missing, not like one with an empty script.
TEST(EndToEnd, ScriptThatOpensButCannotBeRead) {
    if (on_windows) {
        GTEST_SKIP() << "needs a file that opens and then fails every read, as /proc/self/mem does; "
                        "Wine does not hold other processes to a locked range";
    }
    // A read error is no script either.
    run_case({.name = "/proc/self/mem", .arguments = {"/proc/self/mem"}, .output = unreadable("/proc/self/mem"),
              .status = 255});
}

// Windows editors save scripts with a byte order mark, or in UTF-16.
TEST(EndToEnd, ScriptEncodings) {
    // The three bytes are not counted against the script's size: a mark and 65,534 bytes still
    // run, a mark and 65,535 do not.
    const std::string bom = "\xef\xbb\xbf";
    // The same text for both byte orders, and also when the file is too large: the UTF-16 mark is
    // noticed before the size is refused.
    const std::string utf16 = "script is UTF-16: save it as UTF-8 or Shift_JIS.\r\nFILE NAME = s.txt\r\n" +
                              report(script_unreadable, 0);
    const std::string missing_on_line_2 = "convert missing.bmp" "missing.bmp\r\n : file open error.\r\n" +
                                          report(picture_unreadable, 2);
    const Case cases[] = {
        {.name = "UTF-8 mark before a command", .script = bom + "#save a.bin 30 pics\r\n",
         .output = saved("a.bin", "30", "pics"), .containers = {{"a.bin", "PICS", 30, {}}}},
        {.name = "UTF-8 mark keeps the line numbers", .script = bom + "; frames\r\nmissing.bmp\r\n",
         .output = missing_on_line_2, .status = 255},
        {.name = "UTF-8 mark alone", .script = bom},
        {.name = "UTF-8 mark and 65,534 bytes", .script = bom + std::string(65534, '\n')},
        {.name = "UTF-8 mark and 65,535 bytes", .script = bom + std::string(65535, '\n'),
         .output = report(script_too_large, 0), .status = 255},
        // Only the first mark is skipped; the next is two double-byte
        // blanks, the second of which swallows the '#'.
        {.name = "UTF-8 mark twice", .script = bom + bom + "#save a.bin 30 pics\n",
         .output = "convert save: output a.binsave\r\n : file open error.\r\n" + report(picture_unreadable, 1),
         .status = 255},
        {.name = "UTF-8 mark on line 2", .script = "#mesh_off\n" + bom + "#save a.bin 30 pics\n",
         .output = "convert save: output a.binsave\r\n : file open error.\r\n" + report(picture_unreadable, 2),
         .status = 255},
        {.name = "UTF-16 little-endian", .script = std::string("\xff\xfe#\0s\0a\0v\0e\0\n\0", 14),
         .output = utf16, .status = 255},
        {.name = "UTF-16 big-endian", .script = std::string("\xfe\xff\0#\0s\0a\0v\0e\0\n", 14),
         .output = utf16, .status = 255},
        {.name = "UTF-16 mark alone", .script = "\xff\xfe", .output = utf16, .status = 255},
        {.name = "UTF-16 of 70,000 bytes", .script = "\xfe\xff" + std::string(69998, '\n'), .output = utf16,
         .status = 255},
        {.name = "one byte of 255", .script = "\xff"},
    };
    for (const Case& c : cases) run_case(c);
}

// -j as people type it; whatever the spelling, the same numbers are taken
// and the same are refused.
TEST(EndToEnd, JobsSpellings) {
    // What every accepted spelling must print, as the loop gives all cases the same script with
    // one #save.
    const std::string ran = saved("a.bin", "30", "pics");
    // The table holds the arguments and, for a refusal, its output and status; the loop adds what
    // the cases share. An equals sign goes with --jobs only: -j=4 is refused.
    const Case cases[] = {
        {.name = "-j4", .arguments = {"-j4", "s.txt"}},
        {.name = "-j 4", .arguments = {"-j", "4", "s.txt"}},
        {.name = "--jobs 4", .arguments = {"--jobs", "4", "s.txt"}},
        {.name = "--jobs=4", .arguments = {"--jobs=4", "s.txt"}},
        {.name = "-j64", .arguments = {"-j64", "s.txt"}},
        {.name = "--jobs=1", .arguments = {"--jobs=1", "s.txt"}},
        {.name = "-j65", .arguments = {"-j65", "s.txt"}, .output = refused_jobs, .status = 255},
        {.name = "-j0", .arguments = {"-j0", "s.txt"}, .output = refused_jobs, .status = 255},
        {.name = "--jobs=0", .arguments = {"--jobs=0", "s.txt"}, .output = refused_jobs, .status = 255},
        {.name = "--jobs=65", .arguments = {"--jobs=65", "s.txt"}, .output = refused_jobs, .status = 255},
        {.name = "--jobs= without a number", .arguments = {"--jobs=", "s.txt"}, .output = refused_jobs,
         .status = 255},
        {.name = "--jobs=four", .arguments = {"--jobs=four", "s.txt"}, .output = refused_jobs, .status = 255},
        {.name = "-j8x", .arguments = {"-j8x", "s.txt"}, .output = refused_jobs, .status = 255},
        {.name = "-j=4", .arguments = {"-j=4", "s.txt"}, .output = refused_jobs, .status = 255},
        {.name = "--jobs=4 without a script", .arguments = {"--jobs=4"}, .output = report(no_script, 0),
         .status = 255},
        {.name = "-j4 without a script", .arguments = {"-j4"}, .output = report(no_script, 0), .status = 255},
    };
    // Taken by value, because each case is completed here before it runs.
    for (Case c : cases) {
        c.script = "#save a.bin 30 pics\n";
        // A case with status 0 must really have run the script, which the container proves;
        // reading the number alone would not be enough.
        if (c.status == 0) {
            c.output = ran;
            c.containers = {{"a.bin", "PICS", 30, {}}};
        }
        // A refused count stops the tool before it does anything, so no pause file may appear and
        // only the start of the output is fixed.
        if (c.output == refused_jobs) {
            c.output_is_prefix = true;
            c.pause_file = false;
        }
        run_case(c);
    }
}

TEST(EndToEnd, Utf8LocaleShowsUtf8Messages) {
    if (on_windows) GTEST_SKIP() << "needs a POSIX UTF-8 locale; on Windows LC_ALL means nothing to the tool";
    // The failure is the one of "no script named" above, now with its text in UTF-8. run_case
    // repeats it in the C locale to compare it with the check.
    run_case({.name = "UTF-8 locale", .arguments = {}, .locale = "C.UTF-8",
         .output = "\xe5\x85\xa5\xe5\x8a\x9b\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88"
                   "\xe3\x81\x8c\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"
                   "\r\n : line No.0\r\n",
         .status = 255});
}

TEST(EndToEnd, SettingsAndWordLengths) {
    // The longest picture word and save name that are taken; a format word longer than this is cut
    // to it on the console.
    const std::string w99(99, 'w');
    // One character more, the first length refused as a path.
    const std::string w100(100, 'w');
    // Three times the limit, so a word that runs far past it must end in the same report as one
    // that just exceeds it.
    const std::string w300(300, 'w');
    const Bytes& a = small_picture();
    const Case cases[] = {
        {.name = "20-digit area", .script = "#area 00000000000000000050\n#area 99999999999999999999\n",
         .output = report(area_range, 0), .status = 255},
        {.name = "area 0", .script = "#area 0\n", .output = report(area_range, 0), .status = 255},
        {.name = "area 101", .script = "#area 101\n", .output = report(area_range, 0), .status = 255},
        {.name = "xpos -51", .script = "#xpos -51\n", .output = report(offset_range, 0), .status = 255},
        // Reported with line 0 wherever it stands, and nothing after it runs.
        {.name = "xpos 51 on line 3", .script = "\n\n#xpos 51\n#area 0\n", .output = report(offset_range, 0),
         .status = 255},
        {.name = "ypos 51", .script = "#ypos 51\n", .output = report(offset_range, 0), .status = 255},
        {.name = "speed 1", .script = "#save a.bin 1 pics\n", .output = saved("a.bin", "1", "pics"),
         .containers = {{"a.bin", "PICS", 1, {}}}},
        {.name = "speed 120", .script = "#save a.bin 120 beta\n", .output = saved("a.bin", "120", "beta"),
         .containers = {{"a.bin", "BETA", 120, {}}}},
        {.name = "speed +30", .script = "#save a.bin +30 beta\n", .output = saved("a.bin", "30", "beta"),
         .containers = {{"a.bin", "BETA", 30, {}}}},
        {.name = "speed 0", .script = "#save a.bin 0 pics\n",
         .output = saved("a.bin", "0", "pics") + report(speed_range, 0), .status = 255},
        {.name = "speed 121", .script = "#save a.bin 121 pics\n",
         .output = saved("a.bin", "121", "pics") + report(speed_range, 0), .status = 255},
        {.name = "speed -5", .script = "#save a.bin -5 pics\n",
         .output = saved("a.bin", "-5", "pics") + report(speed_range, 0), .status = 255},
        {.name = "20-digit speed", .script = "#save a.bin 99999999999999999999 pics\n",
         .output = saved("a.bin", "2147483647", "pics") + report(speed_range, 0), .status = 255},
        {.name = "no speed", .script = "#save a.bin\n", .output = saved("a.bin", "0", "") + report(speed_range, 0),
         .status = 255},
        // The speed is checked before the format.
        {.name = "speed 0, format PICS", .script = "#save a.bin 0 PICS\n",
         .output = saved("a.bin", "0", "PICS") + report(speed_range, 0), .status = 255},
        {.name = "format Beta", .script = "#save a.bin 30 Beta\n",
         .output = saved("a.bin", "30", "Beta") + report(format_word, 0), .status = 255},
        {.name = "format PICS", .script = "#save a.bin 30 PICS\n",
         .output = saved("a.bin", "30", "PICS") + report(format_word, 0), .status = 255},
        {.name = "format bet", .script = "#save a.bin 30 bet\n",
         .output = saved("a.bin", "30", "bet") + report(format_word, 0), .status = 255},
        {.name = "format pi", .script = "#save a.bin 30 pi\n",
         .output = saved("a.bin", "30", "pi") + report(format_word, 0), .status = 255},
        {.name = "format betamax", .script = "#save a.bin 30 betamax\n",
         .output = saved("a.bin", "30", "betamax") + report(format_word, 0), .status = 255},
        {.name = "no format", .script = "#save a.bin 30\n",
         .output = saved("a.bin", "30", "") + report(format_word, 0), .status = 255},
        {.name = "format word of 100", .script = "#save a.bin 30 " + w100 + "\n",
         .output = saved("a.bin", "30", w99) + report(format_word, 0), .status = 255},
        // Words of 99, 100 and 300 characters wherever a word is read.
        {.name = "#dir of 98 and 99", .script = "#dir " + std::string(98, 'd') + "\n#dir " + w99 + "\n",
         .output = report(path_too_long, 0), .status = 255},
        {.name = "#dirout of 100", .script = "#dirout " + w100 + "\n", .output = report(path_too_long, 0),
         .status = 255},
        {.name = "#dir of 300", .script = "#dir " + w300 + "\n", .output = report(path_too_long, 0), .status = 255},
        {.name = "keyword words of 100", .script = "#area" + w100 + " 50\n#dir" + w100 + " x\n#save" + w100 +
                                                   " o.bin 30 beta\n",
         .output = saved("o.bin", "30", "beta"), .containers = {{"o.bin", "BETA", 30, {}}}},
        {.name = "picture word of 99", .script = w99 + "\n",
         .output = "convert " + w99 + w99 + "\r\n : file open error.\r\n" + report(picture_unreadable, 1),
         .status = 255},
        {.name = "picture word of 100 on line 2", .script = "\n" + w100 + "\n", .output = report(path_too_long, 2),
         .status = 255},
        {.name = "preview word of 100", .script = "a.bmp " + w100 + "\n", .files = {{"a.bmp", a}},
         .output = report(path_too_long, 1), .status = 255},
        {.name = "preview word of 300", .script = "a.bmp " + w300 + "\n", .files = {{"a.bmp", a}},
         .output = report(path_too_long, 1), .status = 255},
        {.name = "joined picture path of 100", .script = "#dir d\n" + w99 + "\n", .output = report(path_too_long, 2),
         .status = 255},
        {.name = "joined preview path of 100", .script = "#dirout d\na.bmp " + w99 + "\n", .files = {{"a.bmp", a}},
         .output = report(path_too_long, 2), .status = 255},
        {.name = "save name of 99", .script = "#save " + w99 + " 30 beta\n", .output = saved(w99, "30", "beta"),
         .containers = {{w99, "BETA", 30, {}}}},
        {.name = "save name of 100", .script = "#save " + w100 + " 30 pics\n", .output = report(path_too_long, 0),
         .status = 255},
        {.name = "save name of 300", .script = "#save " + w300 + " 30 beta\n", .output = report(path_too_long, 0),
         .status = 255},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(EndToEnd, PicturesPreviewsAndContainers) {
    const Bytes& small = small_picture();
    // The two large pictures differ in every colour channel's pattern, so frames swapped in a
    // container do not pass for each other.
    const Bytes a = bmp24(200, 120, diagonal);
    const Bytes b = bmp24(200, 120, rings);
    // A flat picture whose pixels all come to level 5 once adjustment and mesh are off, so its
    // coded frame can be written down by hand.
    const Bytes level5 = bmp24(64, 44, [](int, int) { return 0x8c8c8cu; });
    // White comes to level 0, the other flat frame of the containers compared byte for byte.
    const Bytes level0 = bmp24(64, 44, [](int, int) { return 0xffffffu; });
    // A repeated picture prints this same line, so 500 lines with one picture print it 500 times
    // although only the first is a new frame.
    const std::string ready = "convert a.bmp: ready\r\n";

    // The container is spelled out byte by byte and not built by a helper, so a mistake shared by
    // the tool and the reading helpers cannot hide.
    Bytes anim_beta = {'B', 'E', 'T', 'A', 0x1E, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x16, 0x00, 0x16, 0x00, 0x80};
    // One fill for each new frame, in script order: level 5, then level 0. The third frame repeats
    // the first and adds nothing.
    anim_beta.insert(anim_beta.end(), beta_frame_bytes, 0x55);
    anim_beta.insert(anim_beta.end(), beta_frame_bytes, 0x00);

    std::vector<Frame> five_hundred = {shows(small)};
    // Adds 499 duplicates of frame 0, which brings the list to the most frames a run takes.
    five_hundred.resize(500, duplicate_of(0));

    // Frames are never forgotten at a #save: the second container in the first case holds the
    // three frames of the first one and two more. The 501st picture line is refused even when it
    // would only repeat an earlier frame, and nothing of it is printed.
    const Case cases[] = {
        // After "#dir" the line src\b.bmp joins to the path of frame 1
        // again; .\src\b.bmp is another spelling of the same file and a new
        // frame. A duplicate writes no preview; without a preview word the
        // preview path is the bare output directory, which cannot be
        // opened as a file.
        {.name = "new and duplicate frames into both formats",
         .script = "#dir src\n#dirout sub\n"
                   "a.bmp a_prev.bmp\nb.bmp\na.bmp ignored.bmp\n"
                   "#save first.pics 30 pics\n"
                   "#dir\nsrc\\b.bmp b_prev.bmp third word\n"
                   "#dir .\\src\nb.bmp b_prev.bmp\n"
                   "#save second.beta 120 beta\n#save second.pics 1 pics\n",
         .files = {{"src/a.bmp", a}, {"src/b.bmp", b}},
         .output = "convert src\\a.bmp: output sub\\a_prev.bmp: ready\r\n"
                   "convert src\\b.bmp: output sub\\\r\n\r\nsub\\\r\n : file open error.\r\n\r\n: ready\r\n"
                   "convert src\\a.bmp: ready\r\n" +
                   saved("first.pics", "30", "pics") + press_size(1, a) + press_size(2, b) +
                   "convert src\\b.bmp: ready\r\n"
                   "convert .\\src\\b.bmp: output sub\\b_prev.bmp: ready\r\n" +
                   saved("second.beta", "120", "beta") + saved("second.pics", "1", "pics") + press_size(1, a) +
                   press_size(2, b) + press_size(5, b),
         .containers = {{"first.pics", "PICS", 30, {shows(a), shows(b), duplicate_of(0)}},
                        {"second.beta", "BETA", 120, {shows(a), shows(b), duplicate_of(0), duplicate_of(1), shows(b)}},
                        {"second.pics", "PICS", 1, {shows(a), shows(b), duplicate_of(0), duplicate_of(1), shows(b)}}},
         .previews = {"sub/a_prev.bmp", "sub/b_prev.bmp"}},
        // Flat greys without dither or level stretching: one level each.
        {.name = "small containers byte for byte",
         .script = "#save empty.bin 30 pics\n#adjust_off\n#mesh_off\n"
                   "level5.bmp\nlevel0.bmp\nlevel5.bmp\n"
                   "#save anim.bin 30 pics\n#save anim.beta 30 beta\n",
         .files = {{"level5.bmp", level5}, {"level0.bmp", level0}},
         .output = saved("empty.bin", "30", "pics") +
                   "convert level5.bmp: ready\r\nconvert level0.bmp: ready\r\nconvert level5.bmp: ready\r\n" +
                   saved("anim.bin", "30", "pics") + "No.001:press_size = 4\r\nNo.002:press_size = 4\r\n" +
                   saved("anim.beta", "30", "beta"),
         .exact = {{"empty.bin", Bytes{'P', 'I', 'C', 'S', 0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                   {"anim.bin", Bytes{'P', 'I', 'C', 'S', 0x1E, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x04,
                                      0x00, 0x00, 0x80, 0x0A, 0x00, 0x34, 0x80, 0x00, 0x00, 0x34, 0x80}},
                   {"anim.beta", anim_beta}}},
        {.name = "backslash paths of every kind",
         .script = "#dir in\\deep\n#dirout sub\na.bmp p.bmp\n#save sub\\c.pics 30 pics\n",
         .files = {{"in/deep/a.bmp", small}},
         .output = "convert in\\deep\\a.bmp: output sub\\p.bmp: ready\r\n" + saved("sub\\c.pics", "30", "pics") +
                   press_size(1, small),
         .containers = {{"sub/c.pics", "PICS", 30, {shows(small)}}},
         .previews = {"sub/p.bmp"}},
        {.name = "500 frames", .script = repeat("a.bmp\n", 500) + "#save all.beta 30 beta\n",
         .files = {{"a.bmp", small}}, .output = repeat(ready, 500) + saved("all.beta", "30", "beta"),
         .containers = {{"all.beta", "BETA", 30, five_hundred}}},
        {.name = "a 501st frame that would be a duplicate",
         .script = repeat("a.bmp\n", 501) + "#save over.beta 30 beta\n", .files = {{"a.bmp", small}},
         .output = repeat(ready, 500) + report(too_many_frames, 0), .status = 255},
        // Refused before the picture is even opened.
        {.name = "a 501st frame of a missing picture",
         .script = repeat("a.bmp\n", 500) + "b.bmp\n#save over.beta 30 beta\n", .files = {{"a.bmp", small}},
         .output = repeat(ready, 500) + report(too_many_frames, 0), .status = 255},
        {.name = "missing picture", .script = "; pictures\n\nmissing.bmp prev.bmp\n#save x.pics 30 pics\n",
         .output = "convert missing.bmp: output prev.bmp" "missing.bmp\r\n : file open error.\r\n" +
                   report(picture_unreadable, 3),
         .status = 255},
        // A first word that is empty (byte 127 is neither a blank nor a word
        // byte) must not match the empty path slot of a duplicate frame.
        {.name = "line without a readable word", .script = "a.bmp\na.bmp\n\x7fx\n#save o.pics 30 pics\n",
         .files = {{"a.bmp", small}},
         .output = ready + ready + "convert \r\n : file open error.\r\n" + report(picture_unreadable, 3), .status = 255},
        {.name = "preview into a missing directory", .script = "a.bmp nodir\\q.bmp\n", .files = {{"a.bmp", small}},
         .output = "convert a.bmp: output nodir\\q.bmp\r\n\r\nnodir\\q.bmp\r\n : file open error.\r\n\r\n: ready\r\n"},
        // The frames are coded before the file is opened; nothing after
        // the failed #save runs.
        {.name = "container into a missing directory",
         .script = "a.bmp\n#save nodir\\x.pics 30 pics\n#area 0\n", .files = {{"a.bmp", small}},
         .output = ready + saved("nodir\\x.pics", "30", "pics") + press_size(1, small) + "file open error.\r\n" +
                   report("", 0),
         .status = 255},
        {.name = "container into a directory", .script = "#save sub 30 pics\n",
         .output = saved("sub", "30", "pics") + "file open error.\r\n" + report("", 0), .status = 255},
    };
    // The duplicates, previews and containers must come out the same for every job count, which
    // run_case takes care of.
    for (const Case& c : cases) run_case(c);
}

// The write itself fails: POSIX has a device that is always full; on
// Windows another program holds the old file open, so that it cannot be
// replaced.
TEST(EndToEnd, ContainerThatCannotBeWritten) {
    // An earlier container, which a new one may replace.
    const Bytes earlier = text(std::string("PICS\x0a\0\0\0\0\0\0\0\0\0\0\0", 16));
    // The old container on Windows is not among the expected outputs, so the run must also leave
    // it exactly as it was. The comparison with --check is skipped for both variants, as a check
    // writes nothing and cannot see the fault.
    const Case cases[] = {
#if defined(_WIN32)
        {.name = "container over a file held open elsewhere", .script = "#save o.pics 30 pics\n",
         .files = {{"o.pics", earlier}}, .held_open = {"o.pics"},
         .output = saved("o.pics", "30", "pics") + "file write error.\r\n" + report("", 0), .status = 255},
#else
        {.name = "container onto a full disk", .script = "#save /dev/full 30 pics\n",
         .output = saved("/dev/full", "30", "pics") + "file write error.\r\n" + report("", 0), .status = 255},
#endif
    };
    for (const Case& c : cases) run_case(c);
}

// Four pixels of three bytes make 12, already a multiple of four, so the rows carry no padding.
const Bytes rows24(36, 0x80);  // 4 x 3 pixels, 12 bytes a row

// A 4 x 3 24-bit picture with the given fields changed.
template <typename Change>
Bytes picture_with(Change change) {
    // Starts from a picture that loads, so a refusal can only come from the change. The pixel data
    // keeps its 36 bytes unless changed: at 32 bits three rows need 48, so that case also reads a
    // file cut short.
    BmpFields f{.width = 4, .height = 3, .bits = 24, .pixel_data = rows24};
    change(f);
    return bmp_bytes(f);
}

// The grey palette of an 8-bit RLE picture of the given size and stream.
Bytes rle8(std::int32_t width, std::int32_t height, const Bytes& stream) {
    std::vector<picture_test::Rgb> grey(256);
    // Entry i is the grey i, so an index in the stream is directly the brightness it shows.
    for (int i = 0; i < 256; ++i) grey[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    // Compression 1 is RLE8. A negative height goes through unchanged, which the top-down case
    // relies on.
    return bmp_bytes({.width = width, .height = height, .bits = 8, .compression = 1, .palette = grey,
                      .pixel_data = stream});
}

// Damage in the header refuses a picture, while pixel data or a palette that runs out or points
// outside the file still gives a frame.
TEST(EndToEnd, MalformedPicturesAreRefusedOrReadSafely) {
    struct BmpCase {
        const char* name;
        Bytes file;
        // Points to one of the shared message texts, which outlive the table.
        const std::string* refusal;  // null when the picture loads
    };
    // Ends in the middle of a command, so the decoder runs out of input while it still expects
    // pixels.
    const Bytes garbage_rle = {0, 2, 200, 200, 1, 7, 0, 5, 1};
    // Two sizes probe the limit from different sides: 65536 x 65536 is 4,294,967,296, which 32
    // bits would wrap to 0, and 65536 x 33 is 2,162,688, one row more than the 2,097,152 pixels
    // allowed.
    const BmpCase cases[] = {
        {"short header", Bytes{'B', 'M', 0, 0, 0, 0}, &unsupported_bmp},
        {"wrong signature", picture_with([](BmpFields& f) { f.signature[0] = 'M'; f.signature[1] = 'B'; }),
         &unsupported_bmp},
        {"header size 13", picture_with([](BmpFields& f) { f.info_size = 13; }), &unsupported_bmp},
        {"width 0", picture_with([](BmpFields& f) { f.width = 0; }), &unsupported_bmp},
        {"negative width", picture_with([](BmpFields& f) { f.width = -4; }), &unsupported_bmp},
        {"height 0", picture_with([](BmpFields& f) { f.height = 0; }), &unsupported_bmp},
        {"negative height loads top-down", picture_with([](BmpFields& f) { f.height = -3; }), nullptr},
        {"height -2,147,483,648", picture_with([](BmpFields& f) { f.height = INT_MIN; }), &picture_too_large},
        {"width x height past 32 bits", picture_with([](BmpFields& f) { f.width = 65536; f.height = 65536; }),
         &picture_too_large},
        {"65536 x 33", picture_with([](BmpFields& f) { f.width = 65536; f.height = 33; }), &picture_too_large},
        {"3 bits", picture_with([](BmpFields& f) { f.bits = 3; }), &unsupported_depth},
        {"64 bits", picture_with([](BmpFields& f) { f.bits = 64; }), &unsupported_depth},
        {"2 bits in an OS/2 header", picture_with([](BmpFields& f) { f.bits = 2; f.info_size = 12; }),
         &unsupported_depth},
        {"1 bit", picture_with([](BmpFields& f) { f.bits = 1; }), nullptr},
        {"16 bits", picture_with([](BmpFields& f) { f.bits = 16; }), nullptr},
        {"32 bits", picture_with([](BmpFields& f) { f.bits = 32; }), nullptr},
        {"bit field mask with a gap",
         picture_with([](BmpFields& f) { f.bits = 16; f.compression = 3; f.masks = {0xF00F, 0x0FF0, 0}; }),
         &unsupported_bmp},
        {"embedded PNG", picture_with([](BmpFields& f) { f.compression = 5; }), &unsupported_bmp},
        {"bit fields", picture_with([](BmpFields& f) { f.compression = 3; }), &unsupported_bmp},
        {"RLE8 in 24 bits", picture_with([](BmpFields& f) { f.compression = 1; }), &unsupported_bmp},
        {"RLE8 top-down", rle8(4, -3, {2, 1, 0, 1}), &unsupported_bmp},
        {"palette offset far beyond the file",
         picture_with([](BmpFields& f) { f.bits = 8; f.data_offset = 0x7ffffff0; f.pixel_data = Bytes(12, 1); }),
         nullptr},
        {"palette offset of 4 GB",
         picture_with([](BmpFields& f) { f.bits = 4; f.data_offset = 0xffffffff; f.pixel_data = Bytes(12, 1); }),
         nullptr},
        {"RLE run past the row end", rle8(4, 3, {200, 9, 0, 0, 9, 9, 0, 1}), nullptr},
        {"RLE literal past the row end", rle8(4, 3, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1}), nullptr},
        {"RLE past the last row", rle8(4, 3, {0, 0, 0, 0, 0, 0, 0, 0, 4, 9, 0, 2, 0, 9, 4, 9}), nullptr},
        {"RLE delta far away", rle8(4, 3, {0, 2, 255, 255, 4, 9, 0, 1}), nullptr},
        {"RLE cut short", rle8(4, 3, garbage_rle), nullptr},
        {"RLE4 cut short",
         picture_with([](BmpFields& f) {
             f.bits = 4;
             // Compression 2 is RLE4, which belongs with 4 bits a pixel.
             f.compression = 2;
             // All 16 entries are the same grey, so any pixel drawn from the palette has the same
             // colour.
             f.palette.assign(16, {7, 7, 7});
             f.pixel_data = {6, 0x12, 0, 9, 1};
         }),
         nullptr},
        {"rows cut short", picture_with([](BmpFields& f) { f.pixel_data.resize(7); }), nullptr},
    };
    for (const BmpCase& c : cases) {
        // Every file goes through a whole script, so a refusal is also seen to stop the #save
        // after it.
        Case run{.name = c.name, .script = "p.bmp\n#save o.bin 30 pics\n", .files = {{"p.bmp", c.file}}};
        if (c.refusal != nullptr) {
            // The name stands twice, as for a missing file: the convert line breaks off and the
            // error repeats the path.
            run.output = "convert p.bmp" "p.bmp\r\n" + *c.refusal + "\r\n" + report(picture_unreadable, 1);
            run.status = 255;
        } else {
            // press_size and shows run the same file on its own first. That proves it loads and
            // gives the same frame each time; it does not compare the frame with known colours.
            run.output = "convert p.bmp: ready\r\n" + saved("o.bin", "30", "pics") + press_size(1, c.file);
            run.containers = {{"o.bin", "PICS", 30, {shows(c.file)}}};
        }
        run_case(run);
    }
}

// The console calls every picture it cannot read a BMP; the line on
// standard error names the PNG or JPEG that did not decode, and only that.
TEST(EndToEnd, APngOrJpegThatDoesNotDecodeIsNamedOnStandardError) {
    const std::string pictures_folder = std::string(CGREEL_TEST_DATA) + "/pictures/";
    const Bytes png = read_file(pictures_folder + "pillow_rgb8.png");
    // Half the file keeps the signature and headers, so it is still recognised as a PNG and fails
    // only in its data.
    const Bytes cut_png(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    Bytes late_tables = read_file(std::string(CGREEL_TEST_DATA) +
                                  "/../fuzz/corpus/picture_fuzz/regression-jpeg-tables-left-by-the-file-before");
    late_tables.pop_back();
    // A sound BMP, used both as the line before the failure and as the content of a file with a
    // misleading name.
    const Bytes sound = small_picture();
    const std::string refused = " : " + from_hex("91 ce 89 9e 82 b5 82 c4 82 a2 82 c8 82 a2 82 61 82 6c 82 6f 8c 60 "
                                                 "8e ae 82 c5 82 b7 82 e6") + "\r\n";
    // An empty undecoded means that the picture loads and the run goes through.
    struct Stop {
        const char* name;
        std::string file;
        Bytes bytes;
        std::string undecoded;
    };
    // The last entry shows that the content decides and not the extension: a BMP called bmp.png is
    // read as a BMP.
    const Stop stops[] = {
        {"a PNG cut short", "sub/cut.png", cut_png, "sub\\cut.png is a PNG"},
        {"a JPEG whose scans name tables it never defines", "late.jpg", late_tables, "late.jpg is a JPEG"},
        {"a PNG that is a BMP inside", "bmp.png", sound, ""},
    };
    for (const Stop& stop : stops) {
        std::string path = stop.file;
        // The script and the messages use backslashes, while the key in files keeps the slash the
        // test needs to create the file.
        std::replace(path.begin(), path.end(), '/', '\\');
        Case c{.name = stop.name, .script = "p.bmp\n" + path + "\n#save o.pics 30 pics\n",
               .files = {{"p.bmp", sound}, {stop.file, stop.bytes}}, .undecoded = stop.undecoded};
        if (stop.undecoded.empty()) {
            // Both lines show the same picture under different paths, so the second is a new frame
            // with a press_size of its own and not a duplicate.
            c.output = "convert p.bmp: ready\r\nconvert " + path + ": ready\r\n" + saved("o.pics", "30", "pics") +
                       press_size(1, sound) + press_size(2, sound);
            c.containers = {{"o.pics", "PICS", 30, {shows(sound), shows(sound)}}};
        } else {
            c.output = "convert p.bmp: ready\r\nconvert " + path + path + "\r\n" + refused + report(picture_unreadable, 2);
            c.status = 255;
        }
        run_case(c);
    }
}

// --help is where a user looks a command up: every keyword a script line
// can begin with is there, at the start of a line of its own, and every
// line fits a terminal of 80 columns.
TEST(EndToEnd, HelpNamesEveryScriptCommand) {
    ScratchDir dir;
    const ToolRun help = run_tool(dir.path(), {"--help"});
    ASSERT_EQ(help.exit_status, 0);
    // The names come from the tool's own parser, so a keyword added there without a line in --help
    // fails here.
    for (const char* keyword : script::keyword_names()) {
        // The line break and two blanks before it, and the blank or line end after it, keep a
        // keyword from being found inside a sentence or a longer word.
        const std::string entry = "\r\n  " + std::string(keyword) + " ";
        const std::string bare_entry = "\r\n  " + std::string(keyword) + "\r\n";
        EXPECT_TRUE(help.output.find(entry) != std::string::npos || help.output.find(bare_entry) != std::string::npos)
            << keyword << " is not in --help";
    }
    // Entries the parser has no keyword for, with the hints a reader needs to get further.
    for (const char* also : {"\r\n  PICTURE [PREVIEW] ", "#save FILE SPEED FORMAT", "frames a second", "man cgreel",
                             "man -l docs/cgreel.1.in"}) {
        EXPECT_NE(help.output.find(also), std::string::npos) << also;
    }
    std::size_t start = 0;
    // Measures each line without its CR LF; 79 columns leave the last one free, where some
    // terminals would already wrap.
    for (std::size_t end; (end = help.output.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 79u) << help.output.substr(start, end - start);
    }
    // The help names this file in its man command, so it has to exist where the help says.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(CGREEL_TEST_DATA) / ".." / ".." / "docs" / "cgreel.1.in"));
}

// Whatever a run prints, on every platform, each line ends in CR LF.
TEST(EndToEnd, EveryConsoleLineEndsInCrLf) {
    ScratchDir dir;
    write_file(dir / "p.bmp", small_picture());
    // The script first writes a preview and a container and then fails on its last line, so one
    // run shows normal lines as well as error lines.
    write_file(dir / "s.txt", std::string("p.bmp v.bmp\np.bmp\n#save a.pics 30 pics\nmissing.bmp\n"));
    // In this order: the script run writes a.pics for the tools after it.
    const std::vector<std::vector<std::string>> command_lines = {
        {"--help"}, {"--version"},          {"-j", "0", "s.txt"},           {"s.txt"},
        {"--info"}, {"--info", "a.pics"}, {"--unpack", "a.pics", "out"}, {"--info", "s.txt"},
    };
    // All commands share one folder, so --info and --unpack find the container the script run left
    // there.
    for (const std::vector<std::string>& arguments : command_lines) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const std::string console = run_tool(dir.path(), arguments).output;
        // Fatal, because size() - 2 would wrap for a shorter output.
        ASSERT_GE(console.size(), 2u);
        EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
        // Looks at the byte before every LF, which also catches a bare one in the middle of the
        // output; the check above sees only the end.
        for (std::size_t at = console.find('\n'); at != std::string::npos; at = console.find('\n', at + 1)) {
            EXPECT_TRUE(at > 0 && console[at - 1] == '\r') << "a bare LF at byte " << at << " of\n" << console;
        }
    }
}

}  // namespace
}  // namespace cgreel::testing

namespace cgreel::testing {
namespace {

// "p7.bmp" and the like; built with a format, as MinGW's GCC 12 warns
// falsely on chains of string additions.
std::string numbered(const char* prefix, int number, const char* suffix) {
    char name[32];
    // snprintf cuts a name that does not fit in the buffer. The suffix may carry a newline, as the
    // script lines built below make use of.
    std::snprintf(name, sizeof name, "%s%d%s", prefix, number, suffix);
    return name;
}

// Everything a run leaves: its console bytes, its exit status and every file.
struct RunResult {
    // Two of these from different job counts can be compared field by field, without an expected
    // output written down anywhere.
    ToolRun run;
    Snapshot files;
};

RunResult run_in_fresh_folder(const std::map<std::string, Bytes>& files, const std::vector<std::string>& arguments) {
    ScratchDir dir;
    for (const auto& [name, bytes] : files) {
        std::filesystem::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
    }
    // The members of a braced list are evaluated from left to right, so the tool has finished
    // before the snapshot is taken.
    return {run_tool(dir.path(), arguments), snapshot(dir.path())};
}

// An 8-bit picture whose pixels are the palette indices index(x, y).
Bytes indexed_picture(int entries, int salt, std::uint32_t (*index)(int x, int y, int salt)) {
    // A palette with fewer than 256 entries leaves indices the pixels still use, and salt shifts
    // the colours so that each picture's palette differs.
    std::vector<picture_test::Rgb> palette;
    for (int i = 0; i < entries; ++i) {
        // The casts wrap at 256 on purpose: entry 100 with salt 0 has the red 300 - 256 = 44.
        palette.push_back({static_cast<std::uint8_t>(i * 3 + salt), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7 + 2 * salt)});
    }
    return bmp_bytes({.width = 96, .height = 66, .bits = 8, .palette = palette,
                      .pixel_data = picture_test::stored_rows(96, 66, 8, [&](int x, int r) { return index(x, r, salt); })});
}

// Runs over the whole range from 0 to 255, whatever the palette holds: x = 10, y = 20 and salt 1
// give 111, past the end of a palette of four.
std::uint32_t any_index(int x, int y, int salt) { return static_cast<std::uint32_t>((x * 5 + y * 3 + salt) % 256); }

// The run with one job sets the expected result, and runs with more must match it in console,
// errors, status and every file. The scripts are chosen for lines that depend on earlier ones,
// where reading ahead could go wrong.
TEST(EndToEnd, PicturesInFlightChangeNothingButTheTime) {
    std::map<std::string, Bytes> pictures;
    std::string many;
    for (int i = 0; i < 40; ++i) {
        const std::string name = numbered("p", i, ".bmp");
        // The width grows with i, so no two pictures are the same and a frame out of order shows.
        pictures[name] = picture_test::bmp24(80 + i, 60, i % 2 == 0 ? rings : diagonal);
        many += name + " " + numbered("prev", i, ".bmp\n");
    }
    // Short palettes take the entries the pictures before them left: a
    // picture read ahead of those must still show their colours.
    std::map<std::string, Bytes> palettes;
    // Previews below have the same names as the pictures; the output folder keeps them from
    // overwriting their sources.
    std::string borrowing = "#dirout out\n";
    for (int i = 0; i < 24; ++i) {
        const std::string name = numbered("i", i, ".bmp");
        // Every third picture fills all 256 entries; the others define 4 * i, so 4 for picture 1
        // and 92 for picture 23. Picture 0 is a full one, so each entry has a colour from the
        // start.
        palettes[name] = indexed_picture(i % 3 == 0 ? 256 : 4 * i, i, any_index);
        // Only every second line writes a preview, which mixes lines with and without output.
        borrowing += name + (i % 2 == 0 ? " " + name : std::string()) + "\n";
    }
    // Makes the folder out exist, as only the parents of listed files are created.
    palettes["out/keep.txt"] = text("keep");
    // PNG and JPEG pictures, sound and damaged: JPEGs cut inside their data
    // load as far as it goes, and the last picture, whose scans name tables
    // it defines only later, is refused whatever picture its decoder read
    // before it.
    std::map<std::string, Bytes> encoded;
    std::string mixed;
    const char* const sources[] = {"pillow_baseline_420.jpg", "pillow_rgb8.png",        "im_progressive_444.jpg",
                                   "im_rgba8_interlaced.png", "im_baseline_422.jpg",    "pillow_palette_trns.png",
                                   "pillow_grey.jpg",         "pillow_progressive_420.jpg"};
    const std::string pictures_folder = std::string(CGREEL_TEST_DATA) + "/pictures/";
    for (int i = 0; i < 24; ++i) {
        // Twenty-four pictures go three times through the eight sources.
        const std::string source = sources[i % std::size(sources)];
        Bytes bytes = read_file(pictures_folder + source);
        const bool jpeg = source.ends_with(".jpg");
        // Eight and three have no common factor, so every source meets each remainder once: each
        // JPEG appears once cut and twice whole. A JPEG without its last ten bytes still loads.
        if (jpeg && i % 3 == 1) bytes.resize(bytes.size() - 10);
        const std::string name = numbered("e", i, jpeg ? ".jpg" : ".png");
        encoded[name] = bytes;
        mixed += name + "\n";
    }
    Bytes late_tables = read_file(std::string(CGREEL_TEST_DATA) +
                                  "/../fuzz/corpus/picture_fuzz/regression-jpeg-tables-left-by-the-file-before");
    late_tables.pop_back();
    // Added after mixed is complete, so only the script that names it reads it; for the other it
    // just lies in the folder.
    encoded["late.jpg"] = late_tables;
    struct Script {
        const char* name;
        std::map<std::string, Bytes> files;
        std::string text;
    };
    // Cutting at "p20.bmp" falls at the start of a line, since the preview prev20.bmp does not
    // contain that text. In the script whose previews are read later, p2.bmp is rewritten by the
    // first line and read by the fourth, so a copy read ahead would show the old picture.
    const Script scripts[] = {
        {"forty pictures and their previews", pictures, many + "#save a.pics 30 pics\n#save a.beta 30 beta\n"},
        {"a picture missing halfway", pictures, many.substr(0, many.find("p20.bmp")) + "missing.bmp m.bmp\n" +
                                                   many.substr(many.find("p20.bmp")) + "#save a.pics 30 pics\n"},
        {"a setting refused halfway", pictures, many.substr(0, many.find("p25.bmp")) + "#area 0\n" +
                                                   many.substr(many.find("p25.bmp")) + "#save a.pics 30 pics\n"},
        {"palettes carried from picture to picture", palettes, borrowing + "#save b.pics 30 pics\n"},
        {"a preview that a later line reads", pictures,
         "p1.bmp p2.bmp\np3.bmp\np4.bmp\np2.bmp\np5.bmp p6.bmp\np6.bmp p1.bmp\n#save c.beta 30 beta\n"},
        {"repeats between new pictures", pictures, "p1.bmp\np2.bmp\np1.bmp\np3.bmp\np2.bmp\np1.bmp\n#save d.pics 30 pics\n"},
        {"PNG and JPEG pictures, sound and damaged", encoded, mixed + "#save e.pics 30 pics\n"},
        {"a JPEG refused after PNG and JPEG pictures", encoded, mixed + "late.jpg\n#save f.pics 30 pics\n"},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        std::map<std::string, Bytes> files = s.files;
        files["s.txt"] = text(s.text);
        // A new folder for each run, because the previews of some scripts overwrite their own
        // input.
        const RunResult one = run_in_fresh_folder(files, {"-j", "1", "s.txt"});
        for (const char* jobs : {"2", "8", "64"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const RunResult many_jobs = run_in_fresh_folder(files, {"-j", jobs, "s.txt"});
            EXPECT_EQ(many_jobs.run.output, one.run.output);
            EXPECT_EQ(many_jobs.run.errors, one.run.errors);
            EXPECT_EQ(many_jobs.run.exit_status, one.run.exit_status);
            // Compares the snapshots as a whole, so a missing, additional or different file fails,
            // as does a preview left half written.
            EXPECT_TRUE(many_jobs.files == one.files);
        }
    }
}

// A line that fails ends the run where it stands, whatever was read ahead:
// nothing of a later line is shown or written.
TEST(EndToEnd, NothingOfTheLinesAfterAFailureIsWritten) {
    std::map<std::string, Bytes> files;
    std::string script;
    for (int i = 0; i < 30; ++i) {
        const std::string name = numbered("p", i, ".bmp");
        // Picture 12 is left out, which makes the script's thirteenth line the one that fails, in
        // the middle of what eight jobs have in flight.
        if (i != 12) files[name] = picture_test::bmp24(128, 88, i % 2 == 0 ? rings : diagonal);
        script += name + " " + numbered("prev", i, ".bmp\n");
    }
    // The #save comes after the failing line and so must never run.
    files["s.txt"] = text(script + "#save a.pics 30 pics\n");
    // One job shows the plain behaviour; eight have later pictures read or converted by the time
    // the missing one is noticed.
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const RunResult result = run_in_fresh_folder(files, {"-j", jobs, "s.txt"});
        EXPECT_EQ(result.run.exit_status, 255);
        const std::string& output = result.run.output;
        // The line just before the failure must be complete, preview included, and not be lost
        // with the lines after it.
        EXPECT_NE(output.find("convert p11.bmp: output prev11.bmp: ready\r\n"), std::string::npos);
        // The pictures after the missing one do exist, so their absence from the output can only
        // come from the stop.
        EXPECT_EQ(output.find("p13.bmp"), std::string::npos);
        for (int i = 0; i < 30; ++i) {
            // Previews 0 to 11 are there and 12 to 29 are not, though a worker may already have
            // had some of the later ones ready.
            EXPECT_EQ(result.files.count(numbered("prev", i, ".bmp")), i < 12 ? 1u : 0u) << i;
        }
        EXPECT_EQ(result.files.count("a.pics"), 0u);
    }
}

}  // namespace
}  // namespace cgreel::testing
