// Helpers shared by the tests: scratch directories, files, runs of the real
// binary and the messages it prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cgreel::testing {

using Bytes = std::vector<std::uint8_t>;

// True when the tests run on Windows.
#if defined(_WIN32)
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// Orders byte strings as map keys: by length, then by content. MinGW's GCC
// 12 warns (-Wstringop-overread) about a bound it cannot rule out in the
// memcmp of std::vector's own ordering.
struct BytesOrder {
    bool operator()(const Bytes& a, const Bytes& b) const;
};

// A fresh directory under the system's temporary directory, removed again
// when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// Every regular file below dir, as paths relative to it, sorted.
std::vector<std::string> list_files(const std::filesystem::path& dir);

// Whether two paths name one file. On Windows std::filesystem::equivalent
// compares the C runtime's modes first, which differ for two names of one
// file when only one of them ends in .bat.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

#if defined(_WIN32)
// Keeps a file open as another program on Windows may, sharing only
// reading: until this ends, no other process can write, replace or delete
// it. POSIX has no such sharing modes.
class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const;

private:
    void* handle_;
};
#endif

struct ToolRun {
    int exit_status;      // 0 to 255, or -1 when the tool did not exit normally
    std::string output;   // everything written to standard output
    std::string errors;   // everything written to standard error
};

// Runs the cgreel binary in working_dir with the given arguments (after the
// program name), standard input empty and LC_ALL set to locale (which only
// POSIX systems heed).
ToolRun run_tool(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                 const std::string& locale = "C");

#if !defined(_WIN32)
// The same with a terminal of its own as standard output, one that passes
// the bytes on as they are written.
ToolRun run_tool_on_terminal(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                             const std::string& locale);

// The same with the tool's address space limited to address_space_bytes
// and its standard error dropped.
ToolRun run_tool_in_address_space(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                                  std::uint64_t address_space_bytes);

// The same with standard output going to output, a file or a device such
// as /dev/full; returns the exit status.
int run_tool_into(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                  const std::filesystem::path& output);

struct FedRun {
    ToolRun run;
    std::uint64_t bytes_fed;  // into the pipe, until the tool had ended
};

// The same with a pipe that never ends as standard input, fed with "y\n"
// as fast as the tool reads it, as `yes | cgreel ...` does.
FedRun run_tool_on_endless_input(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments);
#endif

// Expects the run's console to be expected (or, with prefix_only, to start
// with it) and no pause batch file to have run: the tool's standard output
// is a pipe here, and with redirected output the tool never pauses, even on
// Windows after an error.
void expect_console(const ToolRun& run, const std::string& expected, bool prefix_only = false);

// The command line once for each number of pictures in flight that the
// tests compare (-j 1 and -j 8), when it runs a script; as it is otherwise.
std::vector<std::vector<std::string>> with_each_job_count(const std::vector<std::string>& arguments);

// Every regular file below a folder and its bytes.
using Snapshot = std::map<std::string, Bytes>;

Snapshot snapshot(const std::filesystem::path& dir);

// Between the two snapshots only the files named in outputs were created or
// changed, and none was removed.
void expect_only_outputs_touched(const Snapshot& before, const Snapshot& after,
                                 const std::vector<std::string>& outputs);

// The code page 932 bytes of a message given in hex.
std::string from_hex(const std::string& hex);

// The messages as the user sees them under LC_ALL=C, written out from their
// code page 932 bytes independently of the tool's own table.
namespace shown {
extern const std::string no_script;
extern const std::string script_unreadable;
extern const std::string area_range;
extern const std::string offset_range;
extern const std::string too_many_frames;
extern const std::string picture_unreadable;
extern const std::string speed_range;
extern const std::string format_word;
extern const std::string picture_too_large;
extern const std::string unsupported_depth;
extern const std::string script_too_large;
extern const std::string path_too_long;
extern const std::string unsupported_bmp;
}  // namespace shown

// The two report lines that end a failed run.
std::string report(const std::string& message, int line);

}  // namespace cgreel::testing
