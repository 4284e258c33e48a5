// Outputs through a file layer that fails on purpose: whatever step fails,
// the file that was there before is left byte for byte, and no file of the
// attempt remains beside it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.hpp"
#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"
#include "picture_bmp_builder.hpp"
#include "platform/files.hpp"
#include "script/command_loop.hpp"
#include "test_support.hpp"

namespace {

using cgreel::platform::FileLayer;
using cgreel::platform::WriteResult;
using cgreel::testing::Bytes;
using cgreel::testing::ScratchDir;
namespace fs = std::filesystem;

// The system's files, with one step made to fail.
struct Faults {
    // The real layer, which the failing functions hand on to whenever their step is not meant to
    // fail.
    FileLayer system = cgreel::platform::system_files();
    // Used up as bytes are written, and never refilled. An attempt that must start with the full
    // budget needs a fresh Faults.
    std::size_t write_budget = std::numeric_limits<std::size_t>::max();  // bytes written before a write fails
    int create_error = 0;                                    // what a failing create_new says; 0: none fails
    int failing_creates = std::numeric_limits<int>::max();   // how many fail before one succeeds
    // Counted only while create_error is set; without an error to give, it stays 0.
    int creates = 0;                                         // create_new calls so far
    bool fail_open_for_writing = false;
    bool fail_set_permissions = false;
    bool fail_close = false;
    bool fail_rename = false;
};

// Valid only for a layer whose context was set by failing_files; the cast cannot check that.
Faults& faults_of(void* context) { return *static_cast<Faults*>(context); }

// Copies the system's layer and replaces the functions that can be made to fail; the others stay
// the system's own. The lambdas capture nothing and reach their settings through the context, so
// faults must outlive the returned layer, and a change to it takes effect at the next call.
FileLayer failing_files(Faults& faults) {
    FileLayer layer = faults.system;
    layer.context = &faults;
    layer.open = [](void* c, const char* path, const char* mode) -> std::FILE* {
        // Only modes beginning with 'w' fail, so the code under test can still open files to read
        // them.
        if (faults_of(c).fail_open_for_writing && mode[0] == 'w') return nullptr;
        return faults_of(c).system.open(nullptr, path, mode);
    };
    layer.create_new = [](void* c, const char* path, std::uint32_t permissions, int& error) -> std::FILE* {
        Faults& f = faults_of(c);
        // With failing_creates at 15, calls 1 to 15 see counts 0 to 14 and fail; the 16th sees 15
        // and goes through to the system. The count then stands at 16.
        if (f.create_error != 0 && f.creates++ < f.failing_creates) {
            error = f.create_error;
            return nullptr;
        }
        return f.system.create_new(nullptr, path, permissions, error);
    };
    layer.set_permissions = [](void* c, std::FILE* file, std::uint32_t permissions) {
        return !faults_of(c).fail_set_permissions && faults_of(c).system.set_permissions(nullptr, file, permissions);
    };
    layer.write = [](void* c, std::FILE* file, const void* bytes, std::size_t count) {
        Faults& f = faults_of(c);
        // A write that crosses the limit is cut short, not refused: with a budget of 100, a write
        // of 54 bytes passes whole and leaves 46, and the next one gets at most 46 bytes into the
        // file.
        const std::size_t allowed = count < f.write_budget ? count : f.write_budget;
        f.write_budget -= allowed;
        return f.system.write(nullptr, file, bytes, allowed);
    };
    // The file is really closed first and only then reported as failed. With the two sides
    // swapped, the system's close would be skipped and the file would stay open.
    layer.close = [](void* c, std::FILE* file) { return faults_of(c).system.close(nullptr, file) && !faults_of(c).fail_close; };
    layer.rename = [](void* c, const char* from, const char* to) {
        // A failing rename does not touch the disk, so the finished new file is still there under
        // its first name and the writer has to remove it.
        return !faults_of(c).fail_rename && faults_of(c).system.rename(nullptr, from, to);
    };
    return layer;
}

// Passed on by non-const reference, since a run uses up the budget inside.
struct Fault {
    const char* name;
    Faults faults;
};

// One failing step per case, all of them after the new file exists, which is why each must end in
// write_failed. Failures to create the file or to set its permissions give cannot_open and have
// their own tests.
std::vector<Fault> every_fault() {
    std::vector<Fault> cases(5);
    cases[0].name = "first write";
    cases[0].faults.write_budget = 0;
    cases[1].name = "write after 100 bytes";
    cases[1].faults.write_budget = 100;
    cases[2].name = "write after 5000 bytes";
    // An output of 5000 bytes or fewer would never reach this limit and the write would succeed,
    // so both outputs must stay longer than that.
    cases[2].faults.write_budget = 5000;
    cases[3].name = "close";
    cases[3].faults.fail_close = true;
    cases[4].name = "rename";
    cases[4].faults.fail_rename = true;
    return cases;
}

const Bytes old_content = {'o', 'l', 'd', '\n'};

// A container of two frames: its register and the image built from it.
struct Image {
    // Held by pointer, so the register and the work keep their addresses when an Image is returned
    // or moved.
    std::unique_ptr<cgreel::frames::FrameRegister> frames = std::make_unique<cgreel::frames::FrameRegister>();
    std::unique_ptr<cgreel::container::ContainerWork> work = std::make_unique<cgreel::container::ContainerWork>();
    cgreel::container::ContainerImage image{};
};

Image two_frame_image() {
    Image made;
    const auto encoder = std::make_unique<cgreel::container::PicsEncoder>();
    const auto frame = std::make_unique<cgreel::LevelFrame>();
    const auto stored = std::make_unique<cgreel::frames::StoredFrame>();
    // Clearing comes first; the count and the entries set below would be lost if it came later.
    cgreel::frames::clear_register(*made.frames);
    made.frames->frame_count = 2;
    for (int k = 0; k < 2; ++k) {
        made.frames->is_new[k] = 1;
        // Each frame is new and refers to itself, so neither is a repeat of the other.
        made.frames->reference_index[k] = k;
        // Levels run from 0 to 12, and the second frame is shifted by one, so every pixel differs
        // between the two: pixel 12 has level 12 in the first and 0 in the second.
        for (int i = 0; i < cgreel::frame_pixels; ++i) frame->levels[i] = static_cast<std::uint8_t>((i + k) % 13);
        cgreel::container::store_frame(*encoder, *frame, true, *stored);
        cgreel::frames::add_stored_frame(*made.frames, k, *stored);
    }
    made.image = cgreel::container::build_container(*made.work, *made.frames, cgreel::container::ContainerFormat::beta, 30);
    return made;
}

WriteResult write_container(FileLayer& files, const fs::path& path) {
    // Built at the first call and then kept, so each container written by these tests comes from
    // the same image.
    static const Image made = two_frame_image();
    return cgreel::container::write_container(files, made.image, path.string().c_str());
}

WriteResult write_preview(FileLayer& files, const fs::path& path) {
    // The planes are shared by whoever uses picture_test, so they are filled anew for each write.
    // x stays below 128 and y below 88, so both fit a byte.
    picture_test::set_planes(128, 88, [](int x, int y) { return picture_test::Rgb{std::uint8_t(x), std::uint8_t(y), 7}; });
    return cgreel::picture::write_preview_bmp(picture_test::work().preview, files, picture_test::planes(), path.string().c_str());
}

using Writer = WriteResult (*)(FileLayer& files, const fs::path& path);

struct Output {
    const char* name;
    Writer write;
};

// The order matters: earlier_preview takes the preview as outputs[1].
const Output outputs[] = {{"container", write_container}, {"preview", write_preview}};

TEST(OutputFile, AFailedWriteLeavesTheOldFileAndNothingElse) {
    for (const Output& output : outputs) {
        // every_fault is called again for each output, so the preview does not start with a budget
        // the container has used up.
        for (Fault& fault : every_fault()) {
            SCOPED_TRACE(std::string(output.name) + ", failing " + fault.name);
            ScratchDir dir;
            cgreel::testing::write_file(dir / "out", old_content);
            FileLayer files = failing_files(fault.faults);
            EXPECT_EQ(output.write(files, dir / "out"), WriteResult::write_failed);
            EXPECT_EQ(cgreel::testing::read_file(dir / "out"), old_content);
            // The whole folder is listed, so a new file left behind under any other name fails
            // here too.
            EXPECT_EQ(cgreel::testing::list_files(dir.path()), std::vector<std::string>{"out"});
        }
    }
}

TEST(OutputFile, AFailedWriteOfANewFileLeavesNoFile) {
    for (const Output& output : outputs) {
        for (Fault& fault : every_fault()) {
            SCOPED_TRACE(std::string(output.name) + ", failing " + fault.name);
            ScratchDir dir;
            FileLayer files = failing_files(fault.faults);
            EXPECT_EQ(output.write(files, dir / "out"), WriteResult::write_failed);
            // With no old file to keep, even an empty or half-written "out" counts as a leftover.
            EXPECT_TRUE(cgreel::testing::list_files(dir.path()).empty());
        }
    }
}

// What a clean write of the output gives.
Bytes cleanly_written(const Output& output) {
    ScratchDir dir;
    // No fault is set, so every call goes through to the system, by way of the same functions as
    // in the failing runs.
    Faults none;
    FileLayer files = failing_files(none);
    EXPECT_EQ(output.write(files, dir / "out"), WriteResult::written);
    return cgreel::testing::read_file(dir / "out");
}

// One way in which create_new fails, and what must come of it: the result, and whether the old
// bytes are still there or have been replaced by the whole output.
struct CreateFault {
    const char* name;
    int error;
    int failing_creates;
    bool disk_full;      // writes fail too
    bool target_locked;  // the target itself cannot be opened for writing
    WriteResult result;
    bool old_file_survives;
};

// The direct write into the target empties it first: it is taken only where
// the directory refuses new files and the target opens, never where the
// write would fail as the new file did.
std::vector<CreateFault> create_faults() {
    // More failures than any writer tries for, so no new file is ever made.
    constexpr int always = std::numeric_limits<int>::max();
    // Windows takes only access denied for a directory that refuses new files.
    constexpr bool posix = !cgreel::testing::on_windows;
    constexpr WriteResult in_place_on_posix = posix ? WriteResult::written : WriteResult::cannot_open;
    // "No inodes" leaves writes working, and writing in place is still refused: the error decides,
    // not whether the write would have succeeded. The two EEXIST cases mark the limit on names: 15
    // taken leaves the 16th try to succeed, 16 taken ends in cannot_open. With the target locked,
    // even access denied has no way left, and the old file stays.
    std::vector<CreateFault> cases = {
        {"no space", ENOSPC, always, true, false, WriteResult::cannot_open, true},
        {"no inodes", ENOSPC, always, false, false, WriteResult::cannot_open, true},
        {"too many open files", EMFILE, always, false, true, WriteResult::cannot_open, true},
        {"16 names taken", EEXIST, always, false, false, WriteResult::cannot_open, true},
        {"15 names taken", EEXIST, 15, false, false, WriteResult::written, false},
        {"access denied", EACCES, always, false, false, WriteResult::written, false},
        {"access denied, target locked", EACCES, always, false, true, WriteResult::cannot_open, true},
        {"not permitted", EPERM, always, false, false, in_place_on_posix, !posix},
        {"read-only file system", EROFS, always, false, false, in_place_on_posix, !posix},
    };
#if defined(EDQUOT)
    // Not every system defines this error, so the case is added only where it exists.
    cases.push_back({"quota", EDQUOT, always, true, false, WriteResult::cannot_open, true});
#endif
    return cases;
}

TEST(OutputFile, WritesInPlaceOnlyWhereTheDirectoryRefusesNewFiles) {
    for (const Output& output : outputs) {
        // Made once per output, before the failing runs, as the bytes a successful write must
        // leave, whether in place or by way of a new file.
        const Bytes written = cleanly_written(output);
        for (const CreateFault& fault : create_faults()) {
            SCOPED_TRACE(std::string(output.name) + ", cannot create: " + fault.name);
            ScratchDir dir;
            cgreel::testing::write_file(dir / "out", old_content);
            // A new one for each case: both the count of creates and the budget change during a
            // run.
            Faults faults;
            faults.create_error = fault.error;
            faults.failing_creates = fault.failing_creates;
            faults.fail_open_for_writing = fault.target_locked;
            if (fault.disk_full) faults.write_budget = 0;
            FileLayer files = failing_files(faults);
            EXPECT_EQ(output.write(files, dir / "out"), fault.result);
            EXPECT_EQ(cgreel::testing::read_file(dir / "out"), fault.old_file_survives ? old_content : written);
            EXPECT_EQ(cgreel::testing::list_files(dir.path()), std::vector<std::string>{"out"});
            if (fault.error == EEXIST) {
                // Holds for both EEXIST cases: either all 16 tries fail and the writer gives up,
                // or 15 fail and the 16th makes the file.
                EXPECT_EQ(faults.creates, 16);
            }
        }
    }
}

// Written in place, the output would lose the old file on a failure all
// the same.
TEST(OutputFile, ANewFileThatCannotTakeTheOldPermissionsIsNotUsed) {
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        ScratchDir dir;
        cgreel::testing::write_file(dir / "out", old_content);
        Faults faults;
        faults.fail_set_permissions = true;
        FileLayer files = failing_files(faults);
        // The new file could be created, so the folder does not refuse new files, and the answer
        // is cannot_open, not a write in place. The listing below shows that the new file has been
        // removed again.
        EXPECT_EQ(output.write(files, dir / "out"), WriteResult::cannot_open);
        EXPECT_EQ(cgreel::testing::read_file(dir / "out"), old_content);
        EXPECT_EQ(cgreel::testing::list_files(dir.path()), std::vector<std::string>{"out"});
    }
}

#if !defined(_WIN32)
mode_t permissions_of(const fs::path& path) {
    struct stat status {};
    // lstat looks at the entry itself, so a link would show its own mode and not that of the file
    // it leads to.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    // Drops the bits for the kind of file and keeps the permissions with the set-id and sticky
    // bits.
    return status.st_mode & 07777;
}

TEST(OutputFile, KeepsTheReplacedFilesPermissionsAndGivesANewOneTheUsualOnes) {
    // The mask belongs to the whole process, so the old one is kept and put back at the end. With
    // 022, a file asked for with 0666 comes out as 0644, whatever mask the tests were started
    // with.
    const mode_t mask = ::umask(022);
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        ScratchDir dir;
        Faults none;
        FileLayer files = failing_files(none);
        cgreel::testing::write_file(dir / "kept", old_content);
        ::chmod((dir / "kept").c_str(), 0640);
        EXPECT_EQ(output.write(files, dir / "kept"), WriteResult::written);
        // 0640 is not what a new file gets under this mask, so it can only have been taken over
        // from the replaced file.
        EXPECT_EQ(permissions_of(dir / "kept"), 0640u);
        EXPECT_EQ(output.write(files, dir / "new"), WriteResult::written);
        EXPECT_EQ(permissions_of(dir / "new"), 0644u);
    }
    ::umask(mask);
}

// A link is not replaced by a file: what it leads to gets the bytes.
TEST(OutputFile, WritesThroughASymbolicLink) {
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        ScratchDir dir;
        cgreel::testing::write_file(dir / "target", old_content);
        // A relative link is resolved from the folder it lies in, so it leads to the target
        // whatever the current folder is.
        fs::create_symlink("target", dir / "link");
        Faults none;
        FileLayer files = failing_files(none);
        EXPECT_EQ(output.write(files, dir / "link"), WriteResult::written);
        // A rename onto the link's own name would have put a plain file here and left the target
        // with its old bytes.
        EXPECT_TRUE(fs::is_symlink(dir / "link"));
        EXPECT_NE(cgreel::testing::read_file(dir / "target"), old_content);
        EXPECT_EQ(cgreel::testing::list_files(dir.path()), (std::vector<std::string>{"link", "target"}));
    }
}
#else
// Defined here too, so that the test shows up as skipped on Windows instead of missing from the
// list.
TEST(OutputFile, KeepsTheReplacedFilesPermissionsAndGivesANewOneTheUsualOnes) {
    GTEST_SKIP() << "Windows files have no POSIX permission bits and no umask";
}

TEST(OutputFile, WritesThroughASymbolicLink) {
    GTEST_SKIP() << "Wine makes no symbolic links (CreateSymbolicLinkW reports success and makes none), "
                    "and MinGW's std::filesystem cannot make them";
}
#endif

// Outputs of the kinds the run writes, which it may replace.
Bytes earlier_container() { return {'B', 'E', 'T', 'A', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

Bytes earlier_preview() {
    Bytes preview = cleanly_written(outputs[1]);
    // The first 54 bytes, the usual BMP headers, stay, so the file is still a preview of the same
    // size. Only its pixels change, so a replaced file can be told from a kept one.
    std::fill(preview.begin() + 54, preview.end(), std::uint8_t{0x11});
    return preview;
}

// The console still says what it said before files were written this way.
TEST(OutputFile, TheRunTellsAFailedWriteAsBefore) {
    static const auto run = std::make_unique<cgreel::script::Run>();
    ScratchDir dir;
    const fs::path before = fs::current_path();
    // The script and the expected text use bare file names, so the run has to take place inside
    // the scratch folder.
    fs::current_path(dir.path());
    cgreel::testing::write_file("a.bmp", picture_test::bmp24(4, 3, [](int x, int y) { return std::uint32_t(x * 40 + y); }));
    const Bytes old_container = earlier_container();
    const Bytes old_preview = earlier_preview();
    cgreel::testing::write_file("old.beta", old_container);
    cgreel::testing::write_file("old.bmp", old_preview);
    Faults faults;
    // Stays set for the whole run, so the preview and the container both fail, each at its close.
    faults.fail_close = true;
    // The layer points to the local faults, so run must not touch files after this test has ended.
    run->files = failing_files(faults);
    run->console = cgreel::platform::Console{stdout, cgreel::platform::TextEncoding::cp932, nullptr};
    // The first line converts a.bmp and asks for a preview in old.bmp; the second saves the
    // container. Both names are taken by the older outputs written above.
    const std::string script = "a.bmp old.bmp\n#save old.beta 30 beta\n";
    ASSERT_TRUE(cgreel::script::load_script_bytes(run->text, reinterpret_cast<const std::uint8_t*>(script.data()),
                                                  script.size()));
    ::testing::internal::CaptureStdout();
    cgreel::script::start_run(*run);
    const cgreel::script::ScriptResult result = cgreel::script::run_text(*run);
    // The text passes through stdio's buffer, so it is pushed out before the capture is read.
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The failed preview does not stop the run: "ready" and the whole #save part still follow.
    EXPECT_EQ(printed,
              "convert a.bmp: output old.bmp\r\n\r\nold.bmp\r\n : file write error.\r\n\r\n: ready\r\n"
              "save file:old.beta\r\nspeed = 30\r\nformat= beta\r\nfile write error.\r\n");
    // The status tells of the container; the preview's failure shows only in the text.
    EXPECT_EQ(result.status, cgreel::script::ScriptStatus::container_unwritable);
    EXPECT_EQ(cgreel::testing::read_file("old.beta"), old_container);
    EXPECT_EQ(cgreel::testing::read_file("old.bmp"), old_preview);
    EXPECT_EQ(cgreel::testing::list_files("."), (std::vector<std::string>{"a.bmp", "old.beta", "old.bmp"}));
    // The current folder belongs to the whole process, so later tests get back the one they
    // started with.
    fs::current_path(before);
}

}  // namespace
