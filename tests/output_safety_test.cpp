// The user's files through the real binary: an output never lands on a file
// the run reads, a failed write leaves the earlier file as it was, and a
// picture header that claims more than the file holds is refused at once.
// Every case ends with the console bytes, the exit status, and every file
// in the scratch directory, byte for byte.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.hpp"
#include "common/little_endian.hpp"
#include "png_builder.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

namespace fs = std::filesystem;
using namespace shown;

using picture_test::BmpFields;
using picture_test::bmp24;
using picture_test::bmp_bytes;

// The documented sizes, spelled out here rather than taken from the tool.
constexpr int pixels_per_frame = 128 * 88;
// Two pixels share a byte, as beta() shows by writing each level into both halves of it, so a
// frame is 11264 / 2 = 5632 bytes.
constexpr std::size_t beta_frame_bytes = pixels_per_frame / 2;
// A 54-byte BMP header and three bytes per pixel: 54 + 3 * 11264 = 33846. A row of 128 pixels
// takes 384 bytes, a multiple of four, so no row padding enters the sum.
constexpr std::size_t preview_bytes = 54 + 3 * pixels_per_frame;

// Copies the characters as they stand, with no terminator and no newline translation, so the
// result can be compared with file bytes directly.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Flat pictures under these settings give one known level each, so every
// container below can be written out byte for byte.
const std::string flat = "#adjust_off\n#mesh_off\n";

// Built on the first call and kept until the process ends, so the returned reference may be held
// by any case. The level noted here holds under the settings in flat; beta(30, {0}) is the
// container expected of this one picture.
const Bytes& white() {  // level 0
    static const Bytes picture = bmp24(64, 44, [](int, int) { return 0xffffffu; });
    return picture;
}

// The counterpart to white(): its level 5 shows up as 0x55 bytes in a BETA frame where white gives
// 0x00, so a test can tell from the container which picture was read and in which order.
const Bytes& grey() {  // level 5
    static const Bytes picture = bmp24(64, 44, [](int, int) { return 0x8c8c8cu; });
    return picture;
}

// A BETA container of new frames only, each of one flat level.
Bytes beta(std::uint32_t speed, const std::vector<std::uint8_t>& levels) {
    // The header comes to 16 bytes: four of signature, four of speed, two of frame count and six
    // zeros. Tests below rely on that length, cutting one byte off an empty container to get just
    // under it.
    Bytes file = {'B', 'E', 'T', 'A'};
    push_u32(file, speed);
    push_u16(file, static_cast<std::uint16_t>(levels.size()));
    file.insert(file.end(), 6, 0);
    // The table of frame sizes stands whole before the first frame's data, one 16-bit entry per
    // frame. A container of one frame is therefore 16 + 2 + 5632 = 5650 bytes.
    for (std::size_t k = 0; k < levels.size(); ++k) push_u16(file, static_cast<std::uint16_t>(beta_frame_bytes));
    for (std::uint8_t level : levels) {
        // Multiplying by 0x11 puts the level into both halves of the byte: 5 becomes 0x55. Levels
        // must stay within 0 to 15, since 16 would give 0x110 and lose its top bit in the cast.
        file.insert(file.end(), beta_frame_bytes, static_cast<std::uint8_t>(level * 0x11));
    }
    return file;
}

// The preview a flat picture gives on its own.
const Bytes& preview_of(const Bytes& picture) {
    // Keyed by the picture's bytes, so the tool runs once per distinct picture. Adding to a
    // std::map moves no existing entry, which keeps earlier returned references valid, including
    // one passed back in as the picture, as in preview_of(earlier_preview()).
    static std::map<Bytes, Bytes, BytesOrder> known;
    auto found = known.find(picture);
    if (found != known.end()) return found->second;
    ScratchDir dir;
    write_file(dir / "x.bmp", picture);
    // The expected bytes come from the tool itself, in a fresh directory where nothing stands in
    // the output's way. Comparisons with them show which picture a preview was made from and that
    // it is whole, not that its pixels are right.
    write_file(dir / "s.txt", flat + "x.bmp p.bmp\n");
    EXPECT_EQ(run_tool(dir.path(), {"s.txt"}).exit_status, 0);
    Bytes preview = read_file(dir / "p.bmp");
    EXPECT_EQ(preview.size(), preview_bytes);
    return known.emplace(picture, preview).first->second;
}

// Files of the kinds the run writes, which its outputs may replace.
const Bytes& earlier_container() {
    // Speed 60 and level 5 both differ from the beta(30, {0}) that most cases write, so an old
    // container left in place cannot pass for a new one.
    static const Bytes container = beta(60, {5});
    return container;
}

// Made from grey, while the cases that replace it convert white, so old and new previews differ in
// their bytes.
const Bytes& earlier_preview() { return preview_of(grey()); }

// The console line of a picture converted without a preview. With a preview the line also names
// the output, and cases spell that form out themselves.
std::string ready(const std::string& picture) { return "convert " + picture + ": ready\r\n"; }

// These three lines are expected before the container is written, so they stand in the output even
// when the write is then refused or fails. The speed is text because it is echoed from the script.
std::string saved(const std::string& file, const std::string& speed, const std::string& format) {
    return "save file:" + file + "\r\nspeed = " + speed + "\r\nformat= " + format + "\r\n";
}

// Flat frames all press to four bytes.
std::string press_sizes(int new_frames) {
    // Numbered from 1 with a fixed "No.00" before the digit, so it fits up to nine frames. The
    // cases expect these lines for pics containers, after the three lines of saved() and before a
    // refusal.
    std::string lines;
    for (int k = 1; k <= new_frames; ++k) lines += "No.00" + std::to_string(k) + ":press_size = 4\r\n";
    return lines;
}

const std::string replaces_input = "output would replace an input.";

// A preview that is not written is only told; the line still ends ready.
std::string preview_not_written(const std::string& picture, const std::string& preview, const std::string& why) {
    // The preview's name comes twice, first to finish the convert line and then to open the
    // message. For white.bmp and p.bmp that is "convert white.bmp: output p.bmp", an empty line,
    // "p.bmp", " : " with the reason, an empty line and ": ready".
    return "convert " + picture + ": output " + preview + "\r\n\r\n" + preview + "\r\n : " + why +
           "\r\n\r\n: ready\r\n";
}

// A container that is not written ends the run.
std::string container_not_written(const std::string& why) { return why + "\r\n" + report("", 0); }

// One scenario: the directory to set up, the run, and what must be true afterwards. Each member
// has a default, so a case names just what sets it apart. Designated initializers must follow
// declaration order, so moving a member breaks the cases that name it together with its
// neighbours.
struct Case {
    const char* name = "";
    std::vector<std::string> arguments = {"s.txt"};
    std::string script = "";                              // written as s.txt
    // Written after the script, and before the links and modes, which may therefore refer to these
    // names.
    std::map<std::string, Bytes> files = {};              // directories made as needed
    // The existing file must be s.txt or come from files, and the directory of the new name must
    // be there already; no directories are made for links.
    std::map<std::string, std::string> hard_links = {};   // new name -> existing file
    // The target is stored as given and resolves from the link's own directory: d/frame001.png
    // reaches f.beta as "../f.beta".
    std::map<std::string, std::string> symlinks = {};     // link -> where it points
    std::map<std::string, fs::perms> modes = {};          // set before the run, still so after
    std::vector<std::string> held_open = {};              // on Windows, held open elsewhere all through the run
    unsigned umask = 022;                                 // POSIX only
    // In bytes, and it holds for each file the child writes by itself, not for their sum. Outputs
    // below it still succeed in the same run.
    std::uint64_t file_size_limit = 0;                    // POSIX only; 0: none
    std::string output = "";
    // Cases expect 255 when the run ends on an error. A preview that is refused or fails to be
    // written leaves this at 0.
    int status = 0;
    // The only files the run may write or change, beside pausebat.bat:
    std::map<std::string, Bytes> written = {};
    // For previews whose exact bytes a case does not pin down; their size and the BM signature are
    // checked. Those with known bytes go into written instead.
    std::vector<std::string> previews = {};
    std::vector<std::string> unpacked = {};  // pictures of --unpack, checked by their signatures
    // When false, pausebat.bat is not among the permitted outputs: the run must neither create it
    // nor change one that was there before.
    bool pause_file = true;
};


#if !defined(_WIN32)
// What the child inherits: the umask, and a file size limit that makes
// every longer write fail with EFBIG instead of killing the tool. Set in
// this process around the run, which writes no file meanwhile.
class ChildLimits {
public:
    // umask() can only be read by setting it, so the one call both installs the case's mask and
    // yields the old one. With no size limit asked for, limited_ stays false and the destructor
    // puts back the mask alone.
    ChildLimits(unsigned mask, std::uint64_t file_size_limit) : old_mask_(::umask(static_cast<mode_t>(mask))) {
        if (file_size_limit == 0) return;
        // The old limit has to be known before anything is changed; without it there would be
        // nothing to restore, so a failure here leaves limit and signal untouched.
        limited_ = getrlimit(RLIMIT_FSIZE, &old_limit_) == 0;
        if (!limited_) return;
        rlimit limit = old_limit_;
        // Just the soft limit goes down, capped at the hard one since a higher value would be
        // rejected. The hard limit is kept as it was, because a process without privileges could
        // not raise it again in the destructor.
        limit.rlim_cur = std::min(static_cast<rlim_t>(file_size_limit), old_limit_.rlim_max);
        setrlimit(RLIMIT_FSIZE, &limit);
        // An ignored signal stays ignored across exec, whereas a handler function would be reset
        // to the default. That is what lets this setting reach the tool and turn the fatal SIGXFSZ
        // into a failed write.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    // The limit goes back up before the signal regains its old effect, so at no moment is the low
    // limit paired with a signal that kills.
    ~ChildLimits() {
        ::umask(old_mask_);
        if (!limited_) return;
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    // A copy would restore the process settings a second time, possibly in the middle of another
    // case's run.
    ChildLimits(const ChildLimits&) = delete;
    ChildLimits& operator=(const ChildLimits&) = delete;

private:
    mode_t old_mask_;
    // True once old_limit_ holds the real limit; the destructor restores limit and signal on that
    // condition only.
    bool limited_ = false;
    rlimit old_limit_{};
    void (*old_handler_)(int) = SIG_DFL;
};
#else
// Windows has neither a umask nor a file size limit to hand down; the cases
// that need them are POSIX only. The files held open are the faults of its
// own.
class ChildLimits {
public:
    // Opens the files under the case's directory and keeps them open for the life of this object.
    // The check on held() matters because a file that was not really held would let the write
    // succeed and make the case fail for an unrelated reason.
    ChildLimits(const fs::path& dir, const std::vector<std::string>& held_open) {
        for (const std::string& name : held_open) {
            held_.push_back(std::make_unique<HeldOpen>(dir / name));
            EXPECT_TRUE(held_.back()->held()) << name;
        }
    }

private:
    std::vector<std::unique_ptr<HeldOpen>> held_;
};
#endif

// fs::status follows symbolic links, so for a link this is the mode of the file it leads to. The
// mask drops whatever is not a permission bit, leaving values that compare equal to plain octal
// modes.
fs::perms permissions_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

// Gathers every name the case allows to change and leaves the comparison to the helper of the same
// name. The qualified call picks the one declared directly in cgreel::testing rather than this
// overload.
void expect_only_outputs_touched(const Snapshot& before, const Snapshot& after, const Case& c) {
    std::vector<std::string> outputs = c.previews;
    outputs.insert(outputs.end(), c.unpacked.begin(), c.unpacked.end());
    for (const auto& [name, bytes] : c.written) outputs.push_back(name);
    if (c.pause_file) outputs.push_back("pausebat.bat");
    cgreel::testing::expect_only_outputs_touched(before, after, outputs);
}

// Builds the directory, takes a snapshot, runs the tool once and compares. Each call gets a
// directory of its own, so one run's outputs can never be the earlier files of the next.
void run_case_once(const Case& c, const std::vector<std::string>& arguments) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Made for every case, so that paths such as sub/../white.bmp resolve: POSIX systems look up
    // sub before they step back out of it.
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / "keep.txt", std::string("keep"));
    write_file(dir / "s.txt", c.script);
    for (const auto& [name, bytes] : c.files) {
        // For a name without a directory the parent is the scratch directory itself, which exists,
        // and the call then does nothing.
        fs::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
    }
    // Hard links need their file to exist, so they follow the files. Modes come last, after the
    // writing is done, so a restrictive mode cannot hinder the setup.
    for (const auto& [name, existing] : c.hard_links) fs::create_hard_link(dir / existing, dir / name);
    for (const auto& [name, target] : c.symlinks) fs::create_symlink(target, dir / name);
    for (const auto& [name, mode] : c.modes) fs::permissions(dir / name, mode);
    // Taken after the whole setup, so that the script, links and files all count as being there
    // before the run.
    const Snapshot before = snapshot(dir.path());
    // Declared outside the block so the result outlives the limits. The block ends them right
    // after the run: the checks below then work under the normal umask and size limit, and on
    // Windows with the held files released.
    ToolRun run{};
    {
#if defined(_WIN32)
        ChildLimits limits(dir.path(), c.held_open);
#else
        ChildLimits limits(c.umask, c.file_size_limit);
#endif
        run = run_tool(dir.path(), arguments);
    }
    expect_console(run, c.output);
    EXPECT_EQ(run.exit_status, c.status);
    const Snapshot after = snapshot(dir.path());
    if (c.pause_file) {
        EXPECT_EQ(read_text(dir / "pausebat.bat"), "pause\r\n");
    }
    for (const auto& [name, bytes] : c.written) EXPECT_EQ(read_file(dir / name), bytes) << name;
    for (const std::string& name : c.previews) {
        Bytes preview = read_file(dir / name);
        // The size is compared first, so an empty or missing preview fails the check without
        // indexing into it.
        EXPECT_TRUE(preview.size() == preview_bytes && preview[0] == 'B' && preview[1] == 'M')
            << name << " holds no preview";
    }
    for (const std::string& name : c.unpacked) {
        // New animations must be GIF89a. An earlier GIF87a file left in place therefore fails
        // here, although the unpacker accepts it as a GIF it may replace. Names that do not end in
        // .gif are taken to be PNGs.
        const std::string signature = name.ends_with(".gif") ? "GIF89a" : "\x89PNG\r\n\x1a\n";
        EXPECT_EQ(read_text(dir / name).substr(0, signature.size()), signature) << name;
    }
    expect_only_outputs_touched(before, after, c);
    // Written in place of the link, the output would leave the link's
    // target stale; in place of a name, the two names would part.
    for (const auto& [name, target] : c.symlinks) {
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name << " is no longer a symbolic link";
    }
    for (const auto& [name, existing] : c.hard_links) {
        EXPECT_TRUE(same_file(dir / name, dir / existing)) << name << " is no longer " << existing;
    }
    for (const auto& [name, mode] : c.modes) EXPECT_EQ(permissions_of(dir / name), mode) << name;
#if !defined(_WIN32)
    // Under the default umask 022 this is 0644, under 002 it is 0664.
    const auto created_mode = static_cast<fs::perms>(0666 & ~c.umask);
    for (const auto& [name, bytes] : after) {
        // Files that were there before are left out, since a replaced file keeps the mode it had;
        // cases state those in modes.
        if (!before.count(name)) {
            EXPECT_EQ(permissions_of(dir / name), created_mode) << "created " << name;
        }
    }
    // As root a rename over a device node would take it from the whole system.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
#endif
}

// Every case gives the same result however many pictures are in flight.
void run_case(const Case& c) {
    // Each argument list gets a full run of its own, directory included, so an output that
    // depended on the order in which pictures finish would show up under one of the job counts.
    for (const std::vector<std::string>& arguments : with_each_job_count(c.arguments)) {
        // The size is tested first so that arguments[1] exists. The test for "-j" is needed too,
        // because an --unpack case has three arguments even without a job count.
        SCOPED_TRACE(arguments.size() > 1 && arguments[0] == "-j" ? "-j " + arguments[1] : "no -j");
        run_case_once(c, arguments);
    }
}

// Wine's CreateSymbolicLinkW reports success and makes no link, and MinGW's
// std::filesystem can neither make nor see one.
constexpr const char* no_symbolic_links = "Wine and MinGW's std::filesystem make no symbolic links";

// The comparison has to be by file, not by name: the same picture is reached as white.bmp,
// ./white.bmp, sub/../white.bmp, with backslashes, and through a hard link that shares no part of
// its name. The unchanged input is proved by the snapshot, as these cases do not list it in
// written.
TEST(OutputSafety, OutputsThatWouldReplaceAnInputAreRefused) {
    const std::map<std::string, Bytes> pictures = {{"white.bmp", white()}, {"grey.bmp", grey()}};
    // Expected after saved(), and for pics after press_sizes() too: the refusal comes when the
    // container is about to be written. Where "#area 0" follows the #save, it would give a range
    // error of its own if the run went on, so its absence shows that the run stopped.
    const std::string refused = container_not_written(replaces_input);
    const Case cases[] = {
        // The frame is sound, so the run goes on to the #save.
        {.name = "preview over its own picture", .script = flat + "white.bmp white.bmp\n#save o.beta 30 beta\n",
         .files = pictures,
         .output = preview_not_written("white.bmp", "white.bmp", replaces_input) + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0})}}},
        {.name = "preview over an earlier picture",
         .script = flat + "white.bmp\ngrey.bmp white.bmp\n#save o.beta 30 beta\n", .files = pictures,
         .output = ready("white.bmp") + preview_not_written("grey.bmp", "white.bmp", replaces_input) +
                   saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0, 5})}}},
        {.name = "preview over the script", .script = flat + "white.bmp s.txt\n", .files = pictures,
         .output = preview_not_written("white.bmp", "s.txt", replaces_input)},
        {.name = "preview over the script under #dirout", .script = flat + "#dirout .\nwhite.bmp s.txt\n",
         .files = pictures, .output = preview_not_written("white.bmp", ".\\s.txt", replaces_input)},
        {.name = "preview under #dirout over its picture under #dir",
         .script = flat + "#dir sub\n#dirout sub\nw.bmp w.bmp\n",
         .files = {{"sub/w.bmp", white()}},
         .output = preview_not_written("sub\\w.bmp", "sub\\w.bmp", replaces_input)},
        {.name = "preview over a hard link to an earlier picture", .script = flat + "white.bmp\ngrey.bmp same.bmp\n",
         .files = pictures, .hard_links = {{"same.bmp", "white.bmp"}},
         .output = ready("white.bmp") + preview_not_written("grey.bmp", "same.bmp", replaces_input)},
        // The script is an input before any picture is read.
        {.name = "#save over the script, no frames", .script = "#save s.txt 30 beta\n",
         .output = saved("s.txt", "30", "beta") + refused, .status = 255},
        {.name = "#save over the script", .script = flat + "white.bmp\n#save s.txt 30 pics\n", .files = pictures,
         .output = ready("white.bmp") + saved("s.txt", "30", "pics") + press_sizes(1) + refused, .status = 255},
        {.name = "#save over a picture", .script = flat + "white.bmp\ngrey.bmp\n#save white.bmp 30 pics\n#area 0\n",
         .files = pictures,
         .output = ready("white.bmp") + ready("grey.bmp") + saved("white.bmp", "30", "pics") + press_sizes(2) +
                   refused,
         .status = 255},
        {.name = "#save over ./white.bmp", .script = flat + "white.bmp\n#save ./white.bmp 30 beta\n", .files = pictures,
         .output = ready("white.bmp") + saved("./white.bmp", "30", "beta") + refused, .status = 255},
        {.name = "#save over sub/../white.bmp", .script = flat + "white.bmp\n#save sub/../white.bmp 30 beta\n",
         .files = pictures, .output = ready("white.bmp") + saved("sub/../white.bmp", "30", "beta") + refused,
         .status = 255},
        {.name = "#save over sub\\..\\white.bmp", .script = flat + "white.bmp\n#save sub\\..\\white.bmp 30 beta\n",
         .files = pictures, .output = ready("white.bmp") + saved("sub\\..\\white.bmp", "30", "beta") + refused,
         .status = 255},
        {.name = "#save over a hard link to a picture", .script = flat + "white.bmp\n#save same.bmp 30 pics\n",
         .files = pictures, .hard_links = {{"same.bmp", "white.bmp"}},
         .output = ready("white.bmp") + saved("same.bmp", "30", "pics") + press_sizes(1) + refused, .status = 255},
    };
    for (const Case& c : cases) run_case(c);
}

// Both directions are covered: an output name that is a link to an input, and an input read
// through a link whose real file is then named as the output. Comparing the spelled paths would
// miss both.
TEST(OutputSafety, OutputsThatWouldReplaceAnInputThroughALinkAreRefused) {
    if (on_windows) GTEST_SKIP() << no_symbolic_links;
    const std::map<std::string, Bytes> pictures = {{"white.bmp", white()}, {"grey.bmp", grey()}};
    const std::string refused = container_not_written(replaces_input);
    const Case cases[] = {
        {.name = "preview over a symbolic link to its picture", .script = flat + "white.bmp alias.bmp\n",
         .files = pictures, .symlinks = {{"alias.bmp", "white.bmp"}},
         .output = preview_not_written("white.bmp", "alias.bmp", replaces_input)},
        {.name = "#save over a symbolic link to the script", .script = flat + "white.bmp\n#save script.lnk 30 beta\n",
         .files = pictures, .symlinks = {{"script.lnk", "s.txt"}},
         .output = ready("white.bmp") + saved("script.lnk", "30", "beta") + refused, .status = 255},
        {.name = "#save over a picture read through a symbolic link",
         .script = flat + "alias.bmp\n#save white.bmp 30 beta\n", .files = pictures,
         .symlinks = {{"alias.bmp", "white.bmp"}},
         .output = ready("alias.bmp") + saved("white.bmp", "30", "beta") + refused, .status = 255},
    };
    for (const Case& c : cases) run_case(c);
}

// The other side of the guard: only what has been read so far is protected. In the p.bmp case the
// container must be beta(30, {0, 0}); had the second line read the old grey preview, it would be
// {0, 5}.
TEST(OutputSafety, OutputsThatReplaceNoInputAreWritten) {
    const std::map<std::string, Bytes> pictures = {{"white.bmp", white()}, {"grey.bmp", grey()}};
    // In the case that saves twice, frames accumulate across a #save: the first container holds
    // white alone, the second both pictures, hence beta(60, {0, 5}). The first save must not turn
    // its own output into something the second may not replace.
    const Case cases[] = {
#if defined(_WIN32)
        {.name = "#save to NUL", .script = flat + "white.bmp\n#save NUL 30 beta\n", .files = pictures,
         .output = ready("white.bmp") + saved("NUL", "30", "beta")},
#else
        {.name = "#save to /dev/null", .script = flat + "white.bmp\n#save /dev/null 30 beta\n", .files = pictures,
         .output = ready("white.bmp") + saved("/dev/null", "30", "beta")},
#endif
        // Nothing was read from p.bmp yet; the next line reads the new
        // preview, white, not the grey one before it.
        {.name = "preview over a picture a later line reads",
         .script = flat + "white.bmp p.bmp\np.bmp\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}, {"p.bmp", earlier_preview()}},
         .output = "convert white.bmp: output p.bmp: ready\r\n" + ready("p.bmp") + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0, 0})}}, .previews = {"p.bmp"}},
        {.name = "preview over an earlier preview", .script = flat + "white.bmp p.bmp\ngrey.bmp p.bmp\n",
         .files = pictures,
         .output = "convert white.bmp: output p.bmp: ready\r\nconvert grey.bmp: output p.bmp: ready\r\n",
         .written = {{"p.bmp", preview_of(grey())}}},
        // Same name and same bytes as the picture, but another file.
        {.name = "preview over a copy of its picture", .script = flat + "p.bmp sub\\p.bmp\n",
         .files = {{"p.bmp", earlier_preview()}, {"sub/p.bmp", earlier_preview()}},
         .output = "convert p.bmp: output sub\\p.bmp: ready\r\n",
         .written = {{"sub/p.bmp", preview_of(earlier_preview())}}},
        {.name = "container saved twice to one name",
         .script = flat + "white.bmp\n#save o.beta 30 beta\ngrey.bmp\n#save o.beta 60 beta\n", .files = pictures,
         .output = ready("white.bmp") + saved("o.beta", "30", "beta") + ready("grey.bmp") +
                   saved("o.beta", "60", "beta"),
         .written = {{"o.beta", beta(60, {0, 5})}}},
    };
    for (const Case& c : cases) run_case(c);
}

// Serves both ways: as an earlier picture that --unpack may replace, and as a file of the wrong
// kind for #save or for animation.gif.
const Bytes& a_png() {
    static const Bytes png = picture_test::png_file(1, 8, picture_test::png_grey, {{0x80}});
    return png;
}

const std::string not_a_container = "output would replace a file that is not a container.";
const std::string not_a_preview = "output would replace a file that is not a preview.";
const std::string null_device = on_windows ? "NUL" : "/dev/null";

// Here the files in the way are not read by the run, so the input guard does not protect them;
// what they hold decides. A file may be replaced if it is empty or already of the output's kind.
// The names give no help: o.beta is used for refused and accepted contents alike.
TEST(OutputSafety, OutputsReplaceOnlyFilesOfTheirOwnKind) {
    const std::map<std::string, Bytes> pictures = {{"white.bmp", white()}, {"grey.bmp", grey()}};
    // Ends right after "#save ", so a case appends the file name, speed and format.
    const std::string save_white = flat + "white.bmp\n#save ";
    // #save FILE over bytes: written, or refused as not a container.
    const auto save_over = [&](const char* name, const std::string& file, const Bytes& bytes, bool replaced) {
        // The file must not be called white.bmp: a map built from a list keeps the first entry for
        // a key, and the bytes meant to be in the way would be dropped.
        Case c{.name = name, .script = save_white + file + " 30 beta\n",
               .files = {{"white.bmp", white()}, {file, bytes}},
               .output = ready("white.bmp") + saved(file, "30", "beta")};
        if (replaced) {
            c.written = {{file, beta(30, {0})}};
        } else {
            // Added to the output, because the lines of saved() are printed before the refusal.
            c.output += container_not_written(not_a_container);
            c.status = 255;
        }
        return c;
    };
    // The preview p.bmp over bytes: written, or refused as not a preview.
    const auto preview_over = [&](const char* name, const Bytes& bytes, bool replaced) {
        Case c{.name = name, .script = flat + "white.bmp p.bmp\n", .files = {{"white.bmp", white()}, {"p.bmp", bytes}},
               .output = "convert white.bmp: output p.bmp: ready\r\n"};
        if (replaced) {
            c.written = {{"p.bmp", preview_of(white())}};
        } else {
            // Replaces the expected output instead of adding to it, since the refusal changes the
            // convert line itself. The status stays 0.
            c.output = preview_not_written("white.bmp", "p.bmp", not_a_preview);
        }
        return c;
    };
    // Names for the bool argument of the two helpers, so that each row below says what should
    // happen to the earlier file.
    constexpr bool refused = false;
    constexpr bool written = true;
    // A container without frames is its 16-byte header alone. One byte less must be refused, while
    // the full header is accepted further down; together they fix the boundary.
    Bytes short_container = beta(30, {});
    short_container.pop_back();
    Bytes old_pics = beta(30, {});
    // Only the signature changes; speed and count have the same layout in both formats. The case
    // saves a BETA container over it, so either format may replace the other.
    std::memcpy(old_pics.data(), "PICS", 4);
    const Bytes black_of_a_previews_size = bmp24(128, 88, [](int, int) { return 0u; });
    // A copy of a real preview whose pixels stay untouched, so nothing but the header can give it
    // away.
    Bytes preview_of_another_size = earlier_preview();
    // Offsets 18 and 22 of a BMP hold width and height. Swapping them to 88 by 128 keeps the file
    // size the same: a row of 88 pixels takes 264 bytes, again without padding, and 264 * 128 is
    // 33792 as before.
    put_u32(preview_of_another_size.data() + 18, 88);
    put_u32(preview_of_another_size.data() + 22, 128);
    // In the first case white.bmp is never read as a picture, because it stands second on the line
    // and so names the preview. The grey frame is still kept and saved. The text "beta and 12
    // more" is exactly 16 characters, so its length passes and its lower-case signature must be
    // what refuses it.
    const Case cases[] = {
        // What echo *.bmp > anim.txt makes of two pictures.
        {.name = "echo *.bmp line", .script = flat + "grey.bmp white.bmp\n#save o.beta 30 beta\n", .files = pictures,
         .output = preview_not_written("grey.bmp", "white.bmp", not_a_preview) + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {5})}}},
        save_over("#save over a BMP the script does not read", "grey.bmp", grey(), refused),
        save_over("#save over a text file", "notes.txt", text("my notes\n"), refused),
        save_over("#save over a PNG", "pic.png", a_png(), refused),
        save_over("#save over 15 bytes of a container", "o.beta", short_container, refused),
        save_over("#save over a BETA of another case", "o.beta", text("beta and 12 more"), refused),
        save_over("#save over an empty file", "o.beta", {}, written),
        save_over("#save over an old BETA container", "o.beta", earlier_container(), written),
        save_over("#save over an old PICS container", "o.pics", old_pics, written),
        save_over("#save over a header alone", "o.beta", beta(30, {}), written),
        preview_over("preview over a user BMP of another size", grey(), refused),
        preview_over("preview over a user BMP of a preview's size", black_of_a_previews_size, refused),
        preview_over("preview over a preview's bytes under another header", preview_of_another_size, refused),
        preview_over("preview over a container", earlier_container(), refused),
        preview_over("preview over a preview", earlier_preview(), written),
        preview_over("preview over an empty file", {}, written),
        {.name = "preview over a container of the run",
         .script = flat + "white.bmp\n#save o.beta 30 beta\ngrey.bmp o.beta\n", .files = pictures,
         .output = ready("white.bmp") + saved("o.beta", "30", "beta") +
                   preview_not_written("grey.bmp", "o.beta", not_a_preview),
         .written = {{"o.beta", beta(30, {0})}}},
        // Not files of any kind: written as always.
        {.name = "preview to the null device", .script = flat + "white.bmp " + null_device + "\n", .files = pictures,
         .output = "convert white.bmp: output " + null_device + ": ready\r\n"},
        {.name = "#save to the null device", .script = save_white + null_device + " 30 beta\n", .files = pictures,
         .output = ready("white.bmp") + saved(null_device, "30", "beta")},
    };
    for (const Case& c : cases) run_case(c);
}

// The kind that counts is that of the file the link leads to. Both the link and sub/grey.bmp must
// come through unchanged.
TEST(OutputSafety, OutputsThroughALinkReplaceOnlyFilesOfTheirOwnKind) {
    if (on_windows) GTEST_SKIP() << no_symbolic_links;
    const Case cases[] = {
        {.name = "#save through a link to a BMP", .script = flat + "white.bmp\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}, {"sub/grey.bmp", grey()}}, .symlinks = {{"o.beta", "sub/grey.bmp"}},
         .output = ready("white.bmp") + saved("o.beta", "30", "beta") + container_not_written(not_a_container),
         .status = 255},
        {.name = "preview through a link to a BMP", .script = flat + "white.bmp p.bmp\n",
         .files = {{"white.bmp", white()}, {"sub/grey.bmp", grey()}}, .symlinks = {{"p.bmp", "sub/grey.bmp"}},
         .output = preview_not_written("white.bmp", "p.bmp", not_a_preview)},
    };
    for (const Case& c : cases) run_case(c);
}

// pausebat.bat is written before the script is read: an output over it
// would run after an error.
TEST(OutputSafety, ThePauseFileIsGuardedLikeAnInput) {
    const Case cases[] = {
        {.name = "preview named pausebat.bat", .script = flat + "white.bmp pausebat.bat\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}},
         .output = preview_not_written("white.bmp", "pausebat.bat", replaces_input) + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0})}}},
        {.name = "#save to pausebat.bat", .script = flat + "white.bmp\n#save pausebat.bat 30 beta\n#area 0\n",
         .files = {{"white.bmp", white()}},
         .output = ready("white.bmp") + saved("pausebat.bat", "30", "beta") + container_not_written(replaces_input),
         .status = 255},
        {.name = "#save to sub/../pausebat.bat", .script = flat + "white.bmp\n#save sub/../pausebat.bat 30 beta\n",
         .files = {{"white.bmp", white()}},
         .output = ready("white.bmp") + saved("sub/../pausebat.bat", "30", "beta") +
                   container_not_written(replaces_input),
         .status = 255},
    };
    for (const Case& c : cases) run_case(c);
}

// --unpack f.beta d, of a container of two frames, beside what d holds.
Case unpack_case(const char* name, std::map<std::string, Bytes> files, const std::string& output, int status,
                 const std::vector<std::string>& unpacked) {
    // emplace adds f.beta only if the caller has not supplied one. Its two frames, levels 0 and 5
    // at speed 30, are what the expected messages count.
    files.emplace("f.beta", beta(30, {0, 5}));
    // No pause file is expected of an unpacking run. s.txt is still written by run_case_once,
    // empty, and must stay as it is.
    return {.name = name, .arguments = {"--unpack", "f.beta", "d"}, .files = files, .output = output,
            .status = status, .unpacked = unpacked, .pause_file = false};
}

const std::string unpacked_both = "d: 2 frames, sheet.png and animation.gif at 30 frames a second\r\n";
// One numbered picture for each of the container's two frames, then the sheet and the animation.
const std::vector<std::string> every_unpacked = {"d/frame001.png", "d/frame002.png", "d/sheet.png", "d/animation.gif"};

// Two kinds of refusal are told apart. If an output would land on the container being read,
// nothing at all is written; if one output meets a file of another kind, that file is left alone,
// the other pictures are still made, and the status is 255.
TEST(OutputSafety, UnpackReplacesNeitherItsFileNorFilesOfAnotherKind) {
    const Bytes gif87 = text("GIF87a and the rest of an old animation");
    // Starts from unpack_case for the common fields, then moves the container into the target
    // directory under the name of an output. Assigning files anew drops the f.beta that
    // unpack_case put in.
    Case own_file = unpack_case("onto its own FILE", {}, "d/sheet.png: " + replaces_input + "\r\n", 255, {});
    own_file.arguments = {"--unpack", "d/sheet.png", "d"};
    own_file.files = {{"d/sheet.png", beta(30, {0, 5})}};
    Case hard_link =
        unpack_case("onto a hard link to its FILE", {}, "d/frame002.png: " + replaces_input + "\r\n", 255, {});
    // Gives the directory d a file so that it is made during setup; the hard link in it could not
    // be created otherwise.
    hard_link.files.emplace("d/keep.txt", text("keep"));
    hard_link.hard_links = {{"d/frame002.png", "f.beta"}};
    // Frames beyond this container's count are left in place and only mentioned. The message names
    // the first and last: frame003 and frame007 give "frame003.png to frame007.png" although none
    // lies between them.
    const Case cases[] = {
        own_file,
        hard_link,
        unpack_case("over a frame001.png that is not a PNG", {{"d/frame001.png", text("my drawing")}},
                    "d/frame001.png: output would replace a file that is not a PNG.\r\n", 255,
                    {"d/frame002.png", "d/sheet.png", "d/animation.gif"}),
        unpack_case("over an animation.gif that is not a GIF", {{"d/animation.gif", a_png()}},
                    "d/animation.gif: output would replace a file that is not a GIF.\r\n", 255,
                    {"d/frame001.png", "d/frame002.png", "d/sheet.png"}),
        unpack_case("over earlier pictures and empty files",
                    {{"d/frame001.png", a_png()}, {"d/frame002.png", {}}, {"d/sheet.png", a_png()},
                     {"d/animation.gif", gif87}},
                    unpacked_both, 0, every_unpacked),
        unpack_case("beside frames from before", {{"d/frame003.png", a_png()}, {"d/frame007.png", a_png()}},
                    unpacked_both +
                        "d: frame003.png to frame007.png are left from before; this container has 2 frames\r\n",
                    0, every_unpacked),
        unpack_case("beside one frame from before", {{"d/frame500.png", a_png()}},
                    unpacked_both + "d: frame500.png is left from before; this container has 2 frames\r\n", 0,
                    every_unpacked),
    };
    for (const Case& c : cases) run_case(c);
}

// In the first case the output frame001.png is a link to the container. In the second the
// container is named through a link and its real file is d/sheet.png, so both sides have to be
// resolved before they are compared.
TEST(OutputSafety, UnpackReplacesNotItsFileThroughALink) {
    if (on_windows) GTEST_SKIP() << no_symbolic_links;
    Case link_in_dir =
        unpack_case("onto a link to its FILE", {}, "d/frame001.png: " + replaces_input + "\r\n", 255, {});
    // Makes d exist before the symbolic link is created in it.
    link_in_dir.files.emplace("d/keep.txt", text("keep"));
    link_in_dir.symlinks = {{"d/frame001.png", "../f.beta"}};
    Case file_by_link = unpack_case("onto its FILE named through a link", {}, "d/sheet.png: " + replaces_input + "\r\n",
                                    255, {});
    file_by_link.arguments = {"--unpack", "link.beta", "d"};
    file_by_link.files = {{"d/sheet.png", beta(30, {0, 5})}};
    file_by_link.symlinks = {{"link.beta", "d/sheet.png"}};
    const Case cases[] = {link_in_dir, file_by_link};
    for (const Case& c : cases) run_case(c);
}

// When the script itself is pausebat.bat, writing the pause file would destroy it before it is
// read. With pause_file false the snapshot demands that it stay byte for byte, whether it is
// reached by name, as ./pausebat.bat or through a hard link.
TEST(OutputSafety, ScriptInThePauseFile) {
    const std::string script = flat + "white.bmp\n#save o.beta 30 beta\n";
    const std::string output = ready("white.bmp") + saved("o.beta", "30", "beta");
    const Bytes container = beta(30, {0});
    // The case of sub/pausebat.bat keeps pause_file at true: it shares the name but is another
    // file, so the pause file in the working directory is written as usual. An old pause file that
    // is not the script is simply replaced.
    const Case cases[] = {
        {.name = "script named pausebat.bat", .arguments = {"pausebat.bat"},
         .files = {{"white.bmp", white()}, {"pausebat.bat", text(script)}}, .output = output,
         .written = {{"o.beta", container}}, .pause_file = false},
        {.name = "script named ./pausebat.bat", .arguments = {"./pausebat.bat"},
         .files = {{"white.bmp", white()}, {"pausebat.bat", text(script)}}, .output = output,
         .written = {{"o.beta", container}}, .pause_file = false},
        {.name = "script with pausebat.bat as a hard link", .script = script, .files = {{"white.bmp", white()}},
         .hard_links = {{"pausebat.bat", "s.txt"}}, .output = output, .written = {{"o.beta", container}},
         .pause_file = false},
        // Not the working directory's pause file: that one is still written.
        {.name = "script named sub/pausebat.bat", .arguments = {"sub/pausebat.bat"},
         .files = {{"white.bmp", white()}, {"sub/pausebat.bat", text(script)}}, .output = output,
         .written = {{"o.beta", container}}},
        {.name = "old pause file beside the script", .script = script,
         .files = {{"white.bmp", white()}, {"pausebat.bat", text("echo old\r\n")}}, .output = output,
         .written = {{"o.beta", container}}},
        // Not written by this run, so on Windows not run after the error.
        {.name = "failing script named pausebat.bat", .arguments = {"pausebat.bat"},
         .files = {{"pausebat.bat", text("#area 0\n")}}, .output = report(area_range, 0), .status = 255,
         .pause_file = false},
        {.name = "failing script with pausebat.bat as a hard link", .script = "#area 0\n",
         .hard_links = {{"pausebat.bat", "s.txt"}}, .output = report(area_range, 0), .status = 255,
         .pause_file = false},
    };
    for (const Case& c : cases) run_case(c);
}

// A pausebat.bat that is a symbolic link to the script must remain a link, and s.txt behind it
// must keep its text.
TEST(OutputSafety, ScriptInThePauseFileThroughALink) {
    if (on_windows) GTEST_SKIP() << no_symbolic_links;
    const std::string script = flat + "white.bmp\n#save o.beta 30 beta\n";
    const std::string output = ready("white.bmp") + saved("o.beta", "30", "beta");
    const Bytes container = beta(30, {0});
    const Case cases[] = {
        {.name = "script that pausebat.bat links to", .script = script, .files = {{"white.bmp", white()}},
         .symlinks = {{"pausebat.bat", "s.txt"}}, .output = output, .written = {{"o.beta", container}},
         .pause_file = false},
    };
    for (const Case& c : cases) run_case(c);
}

// A failed output must leave neither a damaged earlier file nor a partial new one, which the
// snapshot comparison catches because no such name is in written. The pics container is 22 bytes,
// so it fits below the 4096-byte limit and shows that a run goes on after its preview failed; a
// BETA container of 5650 bytes would not fit.
TEST(OutputSafety, FailedWritesLeaveEarlierFilesAsTheyWere) {
    const Bytes pics = {'P', 'I', 'C', 'S', 0x1E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x00, 0x00, 0x34, 0x80};
#if !defined(_WIN32)
    // Below one BETA frame and below one preview.
    constexpr std::uint64_t limit = 4096;
#endif
    const Case cases[] = {
#if defined(_WIN32)
        // A file that cannot be replaced stands for a write that fails.
        {.name = "container held open elsewhere", .script = flat + "white.bmp\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}, {"o.beta", earlier_container()}}, .held_open = {"o.beta"},
         .output = ready("white.bmp") + saved("o.beta", "30", "beta") + container_not_written("file write error."),
         .status = 255},
        {.name = "preview held open elsewhere", .script = flat + "white.bmp p.bmp\n#save o.pics 30 pics\n",
         .files = {{"white.bmp", white()}, {"p.bmp", earlier_preview()}}, .held_open = {"p.bmp"},
         .output = preview_not_written("white.bmp", "p.bmp", "file write error.") + saved("o.pics", "30", "pics") +
                   press_sizes(1),
         .written = {{"o.pics", pics}}},
#else
        {.name = "container cut short by the size limit", .script = flat + "white.bmp\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}, {"o.beta", earlier_container()}}, .file_size_limit = limit,
         .output = ready("white.bmp") + saved("o.beta", "30", "beta") + container_not_written("file write error."),
         .status = 255},
        {.name = "new container cut short by the size limit", .script = flat + "white.bmp\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}}, .file_size_limit = limit,
         .output = ready("white.bmp") + saved("o.beta", "30", "beta") + container_not_written("file write error."),
         .status = 255},
        {.name = "preview cut short by the size limit", .script = flat + "white.bmp p.bmp\n#save o.pics 30 pics\n",
         .files = {{"white.bmp", white()}, {"p.bmp", earlier_preview()}}, .file_size_limit = limit,
         .output = preview_not_written("white.bmp", "p.bmp", "file write error.") + saved("o.pics", "30", "pics") +
                   press_sizes(1),
         .written = {{"o.pics", pics}}},
#endif
        {.name = "run that fails after good outputs",
         .script = flat + "white.bmp p.bmp\n#save o.beta 30 beta\nmissing.bmp\n", .files = {{"white.bmp", white()}},
         .output = "convert white.bmp: output p.bmp: ready\r\n" + saved("o.beta", "30", "beta") +
                   "convert missing.bmpmissing.bmp\r\n : file open error.\r\n" + report(picture_unreadable, 5),
         .status = 255, .written = {{"o.beta", beta(30, {0})}, {"p.bmp", preview_of(white())}}},
    };
    for (const Case& c : cases) run_case(c);
}

// The modes 0640 and 0600 differ from the 0644 a new file gets under the default umask, so an
// output that replaced the file without carrying its mode over would be noticed.
TEST(OutputSafety, ReplacedFilesKeepTheirModes) {
    if (on_windows) GTEST_SKIP() << "Windows files have no POSIX mode bits and no umask";
    const Case cases[] = {
        {.name = "replaced container keeps mode 0640", .script = flat + "white.bmp\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}, {"o.beta", earlier_container()}},
         .modes = {{"o.beta", static_cast<fs::perms>(0640)}},
         .output = ready("white.bmp") + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0})}}},
        {.name = "replaced preview keeps mode 0600", .script = flat + "white.bmp p.bmp\n",
         .files = {{"white.bmp", white()}, {"p.bmp", earlier_preview()}},
         .modes = {{"p.bmp", static_cast<fs::perms>(0600)}},
         .output = "convert white.bmp: output p.bmp: ready\r\n", .written = {{"p.bmp", preview_of(white())}}},
        // Every case checks its new files against 0666 less the umask; here
        // against a second umask, so that no fixed mode passes both.
        {.name = "new outputs under umask 002", .script = flat + "white.bmp p.bmp\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}}, .umask = 002,
         .output = "convert white.bmp: output p.bmp: ready\r\n" + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0})}, {"p.bmp", preview_of(white())}}},
    };
    for (const Case& c : cases) run_case(c);
}

// A device has no earlier contents to preserve, so bytes go straight to it. /dev/full fails each
// write for lack of space, which gives a write error without filling a disk: fatal for the
// container, merely reported for the preview.
TEST(OutputSafety, TargetsThatAreNoRegularFileAreWrittenInPlace) {
    const Case cases[] = {
#if defined(_WIN32)
        {.name = "#save to NUL", .script = flat + "white.bmp\n#save NUL 30 pics\n", .files = {{"white.bmp", white()}},
         .output = ready("white.bmp") + saved("NUL", "30", "pics") + press_sizes(1)},
        {.name = "preview to NUL", .script = flat + "white.bmp NUL\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}},
         .output = "convert white.bmp: output NUL: ready\r\n" + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0})}}},
#else
        {.name = "#save to /dev/full", .script = flat + "white.bmp\n#save /dev/full 30 pics\n",
         .files = {{"white.bmp", white()}},
         .output = ready("white.bmp") + saved("/dev/full", "30", "pics") + press_sizes(1) +
                   container_not_written("file write error."),
         .status = 255},
        {.name = "preview to /dev/full", .script = flat + "white.bmp /dev/full\n#save o.beta 30 beta\n",
         .files = {{"white.bmp", white()}},
         .output = preview_not_written("white.bmp", "/dev/full", "file write error.") + saved("o.beta", "30", "beta"),
         .written = {{"o.beta", beta(30, {0})}}},
#endif
    };
    for (const Case& c : cases) run_case(c);
}

// written lists the link and its target, because both names read as the new bytes. run_case_once
// then checks that the link is still a link. A dangling link is followed as well: the output
// creates made.beta where the link points.
TEST(OutputSafety, LinkTargetsAreWrittenThroughTheLink) {
    if (on_windows) GTEST_SKIP() << no_symbolic_links;
    const Case cases[] = {
        {.name = "#save through a symbolic link", .script = flat + "white.bmp\n#save link.beta 30 beta\n",
         .files = {{"white.bmp", white()}, {"sub/real.beta", earlier_container()}},
         .symlinks = {{"link.beta", "sub/real.beta"}},
         .output = ready("white.bmp") + saved("link.beta", "30", "beta"),
         .written = {{"sub/real.beta", beta(30, {0})}, {"link.beta", beta(30, {0})}}},
        {.name = "preview through a symbolic link", .script = flat + "white.bmp link.bmp\n",
         .files = {{"white.bmp", white()}, {"sub/real.bmp", earlier_preview()}},
         .symlinks = {{"link.bmp", "sub/real.bmp"}},
         .output = "convert white.bmp: output link.bmp: ready\r\n",
         .written = {{"sub/real.bmp", preview_of(white())}, {"link.bmp", preview_of(white())}}},
        {.name = "#save through a dangling symbolic link", .script = flat + "white.bmp\n#save link.beta 30 beta\n",
         .files = {{"white.bmp", white()}}, .symlinks = {{"link.beta", "made.beta"}},
         .output = ready("white.bmp") + saved("link.beta", "30", "beta"),
         .written = {{"made.beta", beta(30, {0})}, {"link.beta", beta(30, {0})}}},
    };
    for (const Case& c : cases) run_case(c);
}

#if !defined(_WIN32)
// Reads what is waiting in a FIFO opened without blocking.
Bytes drain(int fd) {
    // Meant to be called after the tool has exited. With the writers gone, read returns 0 once the
    // pipe is empty; an error such as EAGAIN ends the loop just the same.
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// Written out rather than as a Case, since the readers have to be open before the tool starts and
// drained after it ends.
TEST(OutputSafety, FifoTargetsAreWrittenInPlace) {
    ScratchDir dir;
    write_file(dir / "white.bmp", white());
    write_file(dir / "s.txt", flat + "white.bmp p.fifo\n#save o.fifo 30 beta\n");
    ASSERT_EQ(mkfifo((dir / "p.fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "o.fifo").c_str(), 0644), 0);
    // Open readers let the tool's writes through without blocking, and both
    // outputs fit in a pipe's buffer; a FIFO that was renamed over would
    // leave its reader with nothing.
    const int preview_reader = open((dir / "p.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    // Opened for reading without blocking, a FIFO opens at once even though no writer is there
    // yet. The two outputs are 33846 and 5650 bytes, each below the 64 KiB a Linux pipe holds by
    // default.
    const int container_reader = open((dir / "o.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(preview_reader, 0);
    ASSERT_GE(container_reader, 0);
    ToolRun run = run_tool(dir.path(), {"s.txt"});
    EXPECT_EQ(run.output, "convert white.bmp: output p.fifo: ready\r\n" + saved("o.fifo", "30", "beta"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(drain(preview_reader), preview_of(white()));
    EXPECT_EQ(drain(container_reader), beta(30, {0}));
    close(preview_reader);
    close(container_reader);
    EXPECT_TRUE(fs::is_fifo(dir / "p.fifo"));
    EXPECT_TRUE(fs::is_fifo(dir / "o.fifo"));
    // The expected list leaves out the two FIFOs and would show a temporary file left behind by
    // the run.
    EXPECT_EQ(list_files(dir.path()), (std::vector<std::string>{"pausebat.bat", "s.txt", "white.bmp"}));
}

// Owns a tmpfs mount for the length of a test. It has to be declared after the ScratchDir that
// holds its directory, so that it is destroyed first and the directory can be removed.
class Mount {
public:
    Mount(const fs::path& dir, const char* options) : dir_(dir) {
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
        // Read straight after mount(), before another call can overwrite errno. The value means
        // something only when mounted() is false.
        error_ = errno;
    }
    ~Mount() {
        // MNT_DETACH takes the mount out of the tree even if something still has it open, so
        // cleanup does not fail as busy.
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same directory twice.
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    fs::path dir_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST(OutputSafety, FullFileSystemLeavesEarlierFilesAsTheyWere) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ScratchDir dir;  // outlives the mount
    fs::create_directory(dir / "full");
    Mount full(dir / "full", "size=64k");
    if (!full.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(full.error());
    // 44 KiB of the 64 are taken, too little for the preview and far too
    // little for twenty frames.
    const Bytes old_container = beta(30, {5});
    // With 4 KiB pages, the container's 5650 bytes take two pages and the preview's 33846 take
    // nine: 44 KiB together. The 20 KiB left cannot hold a second preview beside the old one, nor
    // a container of 16 + 20 * (2 + 5632) = 112696 bytes.
    const Bytes& old_preview = preview_of(grey());
    write_file(dir / "full/o.beta", old_container);
    write_file(dir / "full/p.bmp", old_preview);
    std::string script = flat + "w01.bmp full/p.bmp\n";
    std::string output = preview_not_written("w01.bmp", "full/p.bmp", "file write error.");
    for (int k = 1; k <= 20; ++k) {
        // Pads to two digits, w01.bmp to w20.bmp.
        const std::string name = (k < 10 ? "w0" : "w") + std::to_string(k) + ".bmp";
        write_file(dir / name, white());
        // The first picture is already in the script with its preview, and its expected output
        // already tells of the failure.
        if (k > 1) {
            script += name + "\n";
            output += ready(name);
        }
    }
    script += "#save full/o.beta 30 beta\n";
    output += saved("full/o.beta", "30", "beta") + container_not_written("file write error.");
    // The script and pictures lie outside the small file system, so the two outputs are what runs
    // out of room there.
    write_file(dir / "s.txt", script);
    const Snapshot before = snapshot(dir.path());

    ToolRun run = run_tool(dir.path(), {"s.txt"});
    EXPECT_EQ(run.output, output);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(read_file(dir / "full/o.beta"), old_container);
    EXPECT_EQ(read_file(dir / "full/p.bmp"), old_preview);
    // A partial or temporary file left next to the old ones would show up here.
    EXPECT_EQ(list_files(dir / "full"), (std::vector<std::string>{"o.beta", "p.bmp"}));
    Snapshot after = snapshot(dir.path());
    // The pause file is new since the first snapshot and expected, so it is taken out before the
    // two are compared.
    after.erase("pausebat.bat");
    for (const auto& [name, bytes] : before) {
        // True for names that do not begin with "full/"; the two files below it have been compared
        // directly above.
        if (name.rfind("full/", 0) != 0) {
            EXPECT_EQ(after[name], bytes) << name;
        }
    }
    // Together with the loop this rules out extra files: each earlier name is accounted for, so an
    // equal count leaves no room for a new one.
    EXPECT_EQ(after.size(), before.size()) << "a file was created";
}

// With no inode left there is room for the bytes, but not for the new file
// they would go into: the old files stay as they are, and nothing is written
// in their place.
TEST(OutputSafety, FullInodeTableLeavesEarlierFilesAsTheyWere) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    ScratchDir dir;  // outlives the mount
    fs::create_directory(dir / "full");
    // Room for eight inodes only, while the 64 KiB are enough for the two earlier files and still
    // leave some space free.
    Mount full(dir / "full", "size=64k,nr_inodes=8");
    if (!full.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(full.error());
    write_file(dir / "full/o.beta", earlier_container());
    write_file(dir / "full/p.bmp", earlier_preview());
    int creation_error = 0;
    for (int k = 0; k < 100 && creation_error == 0; ++k) {
        // An empty file uses up an inode but no data page. O_EXCL makes sure each success is a
        // newly created file, and the bound of 100 ends the loop if the limit on inodes does not
        // take effect.
        const int fd = open((dir / "full" / ("empty" + std::to_string(k))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) creation_error = errno;
        if (fd >= 0) close(fd);
    }
    // Without this the test could pass or fail for another reason than the one it is about.
    ASSERT_EQ(creation_error, ENOSPC) << "the inode table did not fill";
    write_file(dir / "white.bmp", white());
    write_file(dir / "s.txt", flat + "white.bmp full/p.bmp\n#save full/o.beta 30 beta\n");
    const Snapshot before = snapshot(dir / "full");

    ToolRun run = run_tool(dir.path(), {"s.txt"});
    // The reason is "file open error." here, against "file write error." on the full file system:
    // the new file cannot even be created. The preview is again reported first and the container
    // ends the run.
    EXPECT_EQ(run.output, preview_not_written("white.bmp", "full/p.bmp", "file open error.") +
                              saved("full/o.beta", "30", "beta") + container_not_written("file open error."));
    EXPECT_EQ(run.exit_status, 255);
    // Covers the old outputs and the empty files alike, and would also reveal an added name.
    EXPECT_EQ(snapshot(dir / "full"), before);
}

#else
// The tests that need FIFOs or a mount keep their names on Windows and report themselves as
// skipped there.
TEST(OutputSafety, FifoTargetsAreWrittenInPlace) { GTEST_SKIP() << "Windows has no FIFOs in the file system"; }

TEST(OutputSafety, FullFileSystemLeavesEarlierFilesAsTheyWere) {
    GTEST_SKIP() << "needs a small tmpfs mounted as root";
}

TEST(OutputSafety, FullInodeTableLeavesEarlierFilesAsTheyWere) {
    GTEST_SKIP() << "needs a tmpfs with a small inode table, mounted as root";
}
#endif

// Each picture is small on disk but claims a header longer than the file. The refusal must come
// from comparing the claim with the file's length, not from trying to read or skip that far.
TEST(OutputSafety, HeaderPastTheFileEndIsRefusedAtOnce) {
    auto with_info_size = [](std::uint32_t info_size) {
        return bmp_bytes({.width = 4, .height = 3, .bits = 24, .info_size = info_size, .pixel_data = Bytes(36, 0x80)});
    };
    Bytes one_past = with_info_size(40);
    // The size field at offset 14 counts from that offset, so size - 13 puts the header's end at
    // 14 + size - 13 = size + 1, a single byte past the file. It is the smallest claim that must
    // be refused.
    put_u32(one_past.data() + 14, static_cast<std::uint32_t>(one_past.size() - 13));
    // Besides the near miss there are two huge values. In 32 bits 14 + 0xffffffff wraps round to
    // 13, and 0x80000000 is negative if taken as signed, so a check done in too narrow a type
    // would let them through.
    const Bytes cases[] = {with_info_size(0xffffffff), with_info_size(0x80000000), one_past};
    for (const Bytes& picture : cases) {
        // Puts the claimed header size into failure messages, which tells the three pictures
        // apart.
        SCOPED_TRACE(u32_at(picture.data() + 14));
        ScratchDir dir;
        write_file(dir / "x.bmp", picture);
        write_file(dir / "s.txt", std::string("x.bmp\n#save o.beta 30 beta\n"));
        // A steady clock, so that a change of the system time during the run cannot affect the
        // measurement.
        const auto start = std::chrono::steady_clock::now();
        ToolRun run = run_tool(dir.path(), {"s.txt"});
        // Skipping what the header claims would mean reading gigabytes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        expect_console(run, "convert x.bmpx.bmp\r\n" + unsupported_bmp + "\r\n" + report(picture_unreadable, 1));
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(list_files(dir.path()), (std::vector<std::string>{"pausebat.bat", "s.txt", "x.bmp"}));
    }
}

}  // namespace
}  // namespace cgreel::testing
