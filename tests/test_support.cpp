#include "test_support.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace cgreel::testing {
namespace {

// Taken before any test changes the working directory: under Wine a path
// such as /work/... is only the build's when the current drive is the one
// that maps the Unix root.
const std::filesystem::path tool_binary = std::filesystem::absolute(CGREEL_BINARY);

unsigned long process_number() {
#if defined(_WIN32)
    return static_cast<unsigned long>(GetCurrentProcessId());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The tool's standard error is taken for the tests to compare; a
// sanitizer's report in it would then be seen by nobody.
void pass_on_sanitizer_reports(const std::string& errors) {
    if (errors.find("Sanitizer") != std::string::npos || errors.find("runtime error:") != std::string::npos) {
        std::fwrite(errors.data(), 1, errors.size(), stderr);
    }
}

}  // namespace

// The process number keeps parallel test processes apart, the counter the
// directories of one process, and the random part a directory that an
// earlier process of the same number left behind.
ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    static std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // A name already taken and a directory that cannot be made both lead to another try, so a base
    // that refuses everything ends in the exception after 100 rounds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "cgreel-test-" + std::to_string(process_number()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
        std::error_code error;
        // create_directory answers true only when it made the directory itself, so one that
        // already exists is never taken over and later deleted.
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("no scratch directory could be made under " + base.string());
}

// A test may have taken permissions away from the directory, and its entries cannot be removed
// without them, so the owner's rights come back first. Errors go into ignored because a destructor
// must not throw.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Shorter comes first and only equal lengths are compared byte by byte, so {9} stands before {1,
// 2}. That is no dictionary order, but a strict one, which is what an ordered container needs. The
// test for empty keeps a null data() away from memcmp.
bool BytesOrder::operator()(const Bytes& a, const Bytes& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps Windows from turning LF into CR LF; a file that exists is replaced.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// The stream-buffer iterators take every byte as it is, blanks included. A file that does not open
// gives no bytes, the same as an empty one.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::filesystem::path& path) {
    Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Names are relative to dir and use forward slashes on every platform, so they can be compared
// with literals. Sorting is needed because directory iteration has no fixed order. Directories
// themselves are not listed, so an empty one leaves no trace here.
std::vector<std::string> list_files(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().lexically_relative(dir).generic_string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

#if defined(_WIN32)

// Sharing only reads makes any other attempt to write, delete or rename the file fail for as long
// as this object lives.
HeldOpen::HeldOpen(const std::filesystem::path& path)
    : handle_(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}

HeldOpen::~HeldOpen() {
    if (held()) CloseHandle(handle_);
}

bool HeldOpen::held() const { return handle_ != INVALID_HANDLE_VALUE; }

namespace {

// Asking for no access rights is enough to query a file and does not clash with a handle such as
// the one HeldOpen keeps. FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory.
bool identity_of(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& information) {
    HANDLE handle = CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

// The volume's serial number and the file index together identify a file, so two hard links count
// as the same one. A path that cannot be opened makes the answer false.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return identity_of(a, first) && identity_of(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

namespace {

// Arguments reach the tool's main in the ANSI code page.
std::wstring widen(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (text.empty()) return {};
    // The first call only counts the units and the second fills them in. With the length given, no
    // terminating zero is counted.
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

// One argument as the C runtime splits a command line again: quotes around
// anything empty or with a blank or a quote in it, a backslash before every
// quote, and the backslashes that precede a quote (or the closing one)
// doubled.
std::wstring quoted(const std::wstring& argument) {
    // Backslashes alone need no quotes: they are ordinary characters unless a quote follows them.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring result = L"\"";
    // Backslashes are held back until the next character shows whether they have to be doubled.
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, one backslash becomes three, two for itself and one for the quote;
        // before any other character it stays one.
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(2 * backslashes, L'\\');
    result.push_back(L'"');
    return result;
}

// Owns one Windows handle and closes it once. Copying is ruled out because two owners would close
// the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    // For calls that store a new handle. The object must be empty at that moment, since a handle
    // it held would be overwritten without being closed.
    HANDLE* out() { return &handle_; }
    // Both values are tested because CreateFileW reports failure as INVALID_HANDLE_VALUE while
    // other calls leave or return null.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Leaves the object empty, so a second reset or the destructor finds nothing to close.
    void reset() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// Set in this process around the start of the child, which copies the
// environment; the tests start one child at a time.
class ChildVariable {
public:
    ChildVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t old[1024];
        // The result is the length without the terminating zero, 0 when there is no value, and the
        // size needed when 1024 characters are too few. Only a length in between means that old
        // holds the whole value.
        const DWORD length = GetEnvironmentVariableW(name, old, 1024);
        had_ = length > 0 && length < 1024;
        if (had_) old_.assign(old, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    // A null value removes the variable, so one that was not there before does not stay behind as
    // an empty one.
    ~ChildVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    ChildVariable(const ChildVariable&) = delete;
    ChildVariable& operator=(const ChildVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const wchar_t* name_;
    bool had_ = false;
    std::wstring old_;
};

// A name for the file a child's standard error goes to, unique among the
// tests' parallel processes and their runs.
std::filesystem::path error_file_path() {
    static std::atomic<unsigned> counter{0};
    return std::filesystem::temp_directory_path() /
           ("cgreel-test-errors-" + std::to_string(process_number()) + "-" + std::to_string(counter++));
}

// main's int arrives unchanged, so the tool's -1 is 0xFFFFFFFF, which the
// command processor shows as %ERRORLEVEL% -1 and POSIX would cut to its low
// byte, 255. Codes from 0xC0000000 up are the exceptions that ended a
// process, as a signal does on POSIX.
int exit_status_of(DWORD code) {
    if (code <= 255) return static_cast<int>(code);
    // These are the ints from -256 to -1: -1 arrives as 0xFFFFFFFF and gives 255, -2 gives 254.
    if (code >= 0xFFFFFF00u) return static_cast<int>(code & 0xFFu);
    // Whatever lies between counts as no ordinary exit, such as 0xC0000005 for an access
    // violation.
    return -1;
}

}  // namespace

ToolRun run_tool(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                 const std::string& locale) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle output_read;
    Handle output_write;
    if (CreatePipe(output_read.out(), output_write.out(), &inherited, 0) == 0) throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(output_read.get(), HANDLE_FLAG_INHERIT, 0);
    Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   OPEN_EXISTING, 0, nullptr));
    if (!null_device.valid()) throw std::runtime_error("NUL cannot be opened");
    const std::filesystem::path error_path = error_file_path();
    Handle error_output(CreateFileW(error_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr));
    if (!error_output.valid()) throw std::runtime_error("no file for the tool's standard error");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_device.get();
    startup.hStdOutput = output_write.get();
    startup.hStdError = error_output.get();

    const std::wstring program = tool_binary.wstring();
    std::wstring command_line = quoted(program);
    for (const std::string& argument : arguments) command_line += L" " + quoted(widen(argument));
    const std::wstring directory = working_dir.wstring();
    PROCESS_INFORMATION process{};
    {
        ChildVariable lc_all(L"LC_ALL", widen(locale));
        if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           directory.c_str(), &startup, &process) == 0) {
            throw std::runtime_error("CreateProcessW failed for " + tool_binary.string());
        }
    }
    Handle child(process.hProcess);
    Handle thread(process.hThread);
    // Only the child, and what it starts, may hold the writing end now, so
    // the pipe ends when they are all gone.
    output_write.reset();

    ToolRun run{-1, {}, {}};
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (ReadFile(output_read.get(), buffer, sizeof buffer, &got, nullptr) == 0 || got == 0) break;
        run.output.append(buffer, got);
    }
    WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(child.get(), &code) != 0) run.exit_status = exit_status_of(code);
    // The child wrote through the same handle, so its position is at the end.
    SetFilePointer(error_output.get(), 0, nullptr, FILE_BEGIN);
    for (;;) {
        DWORD got = 0;
        if (ReadFile(error_output.get(), buffer, sizeof buffer, &got, nullptr) == 0 || got == 0) break;
        run.errors.append(buffer, got);
    }
    pass_on_sanitizer_reports(run.errors);
    return run;
}

#else

// Two paths that both do not exist make equivalent throw, where the Windows version answers false.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    return std::filesystem::equivalent(a, b);
}

namespace {

constexpr int no_descriptor = -1;

// 0 is taken as the sign for no limit, so a limit of zero bytes cannot be asked for.
constexpr std::uint64_t no_limit = 0;

// A limit too small for the program itself fails it before it starts, and
// the loader's complaints would only clutter the tests' own output.
void limit_address_space(std::uint64_t bytes) {
    // The hard limit is lowered with the soft one, so the tool cannot raise it again. Limits stay
    // in force across execv.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_AS, &limit);
    const int null_device = open("/dev/null", O_WRONLY);
    if (null_device >= 0) dup2(null_device, STDERR_FILENO);
}

// A file for the child's standard error, gone from the folder at once so
// that nothing is left behind; read back once the child has ended.
int error_file() {
    std::string name = (std::filesystem::temp_directory_path() / "cgreel-test-errors-XXXXXX").string();
    const int file = mkstemp(name.data());
    if (file < 0) throw std::runtime_error("no file for the tool's standard error");
    unlink(name.c_str());
    return file;
}

struct StartedTool {
    pid_t child;
    int errors;  // the file its standard error goes to
};

// Starts the tool in working_dir with output as its standard output and
// input as its standard input (empty when there is none); the child closes
// the parent's ends of both, parent_ends.
StartedTool start_tool(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                       const std::string& locale, int output, std::initializer_list<int> parent_ends,
                       int input = no_descriptor, std::uint64_t address_space_bytes = no_limit) {
    const int errors = error_file();
    pid_t child = fork();
    if (child == 0) {
        dup2(errors, STDERR_FILENO);
        close(errors);
        if (address_space_bytes != no_limit) limit_address_space(address_space_bytes);
        dup2(output, STDOUT_FILENO);
        close(output);
        for (int end : parent_ends) close(end);
        if (input == no_descriptor) input = open("/dev/null", O_RDONLY);
        if (input >= 0) dup2(input, STDIN_FILENO);
        if (chdir(working_dir.c_str()) != 0) _exit(126);
        setenv("LC_ALL", locale.c_str(), 1);
        std::vector<char*> argv;
        std::string program = tool_binary.string();
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(output);
    return {child, errors};
}

// Waits for the child; its exit status, and what it wrote to standard error
// into errors.
int wait_for_tool(const StartedTool& tool, std::string& errors) {
    int status = 0;
    waitpid(tool.child, &status, 0);
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(tool.errors, buffer, sizeof buffer, at);
        if (got <= 0) break;
        errors.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    close(tool.errors);
    pass_on_sanitizer_reports(errors);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything the child writes until its output ends (a terminal's master
// reports an error instead), then its exit status.
ToolRun finish_tool(const StartedTool& tool, int reader) {
    ToolRun run{-1, {}, {}};
    char buffer[65536];
    for (;;) {
        ssize_t got = read(reader, buffer, sizeof buffer);
        if (got <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(reader);
    run.exit_status = wait_for_tool(tool, run.errors);
    return run;
}

ToolRun run_tool_through_pipe(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                              const std::string& locale, std::uint64_t address_space_bytes) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    const StartedTool tool =
        start_tool(working_dir, arguments, locale, pipe_ends[1], {pipe_ends[0]}, no_descriptor, address_space_bytes);
    return finish_tool(tool, pipe_ends[0]);
}

}  // namespace

ToolRun run_tool(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                 const std::string& locale) {
    return run_tool_through_pipe(working_dir, arguments, locale, no_limit);
}

// The locale is fixed to C here, and 0 bytes would mean no limit at all.
ToolRun run_tool_in_address_space(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                                  std::uint64_t address_space_bytes) {
    return run_tool_through_pipe(working_dir, arguments, "C", address_space_bytes);
}

int run_tool_into(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                  const std::filesystem::path& output) {
    const int file = open(output.c_str(), O_WRONLY);
    if (file < 0) throw std::runtime_error("cannot write " + output.string());
    const StartedTool tool = start_tool(working_dir, arguments, "C", file, {});
    std::string errors;
    return wait_for_tool(tool, errors);
}

FedRun run_tool_on_endless_input(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments) {
    int output[2];
    int input[2];
    if (pipe(output) != 0 || pipe(input) != 0) throw std::runtime_error("pipe failed");
    const StartedTool tool = start_tool(working_dir, arguments, "C", output[1], {output[0], input[1]}, input[0]);
    close(input[0]);
    // A tool that has ended makes the next write fail instead of ending
    // this process.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    std::string lines;
    for (int i = 0; i < 32768; ++i) lines += "y\n";
    FedRun fed{{-1, {}, {}}, 0};
    for (ssize_t written; (written = write(input[1], lines.data(), lines.size())) > 0;) {
        fed.bytes_fed += static_cast<std::uint64_t>(written);
    }
    close(input[1]);
    sigaction(SIGPIPE, &before, nullptr);
    fed.run = finish_tool(tool, output[0]);
    return fed;
}

ToolRun run_tool_on_terminal(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                             const std::string& locale) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no terminal to be had");
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) throw std::runtime_error("the terminal does not open");
    // The bytes as the tool wrote them, without LF turned into CR LF.
    termios settings{};
    tcgetattr(terminal, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(terminal, TCSANOW, &settings);
    const StartedTool tool = start_tool(working_dir, arguments, locale, terminal, {master});
    return finish_tool(tool, master);
}

#endif

// Maps each file's relative name to its contents. Snapshots of one directory can thus be compared
// by name, but they do not show empty directories.
Snapshot snapshot(const std::filesystem::path& dir) {
    Snapshot files;
    for (const std::string& name : list_files(dir)) files[name] = read_file(dir / name);
    return files;
}

// The files in outputs may be created or changed but do not have to be; any other file must keep
// its bytes. Removal is a failure for every file, those in outputs included.
void expect_only_outputs_touched(const Snapshot& before, const Snapshot& after,
                                 const std::vector<std::string>& outputs) {
    for (const auto& [name, bytes] : after) {
        const bool allowed = std::find(outputs.begin(), outputs.end(), name) != outputs.end();
        const auto old = before.find(name);
        if (old == before.end()) {
            EXPECT_TRUE(allowed) << "created " << name;
        } else if (old->second != bytes) {
            EXPECT_TRUE(allowed) << "changed " << name;
        }
    }
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << "removed " << name;
}

void expect_console(const ToolRun& run, const std::string& expected, bool prefix_only) {
    if (!prefix_only) {
        EXPECT_EQ(run.output, expected);
        return;
    }
    // Output shorter than expected is compared whole, so it fails here without an exception.
    EXPECT_EQ(run.output.substr(0, expected.size()), expected);
    // substr throws when its start lies past the end, hence the test of the size.
    const std::string rest = run.output.size() > expected.size() ? run.output.substr(expected.size()) : "";
    // The command processor would echo the batch file's one line after its
    // prompt, which ends in the working directory and '>'.
    EXPECT_EQ(rest.find(">pause"), std::string::npos) << "a pause ran; the rest is: " << rest;
}

// Gives the argument lists a test should run: {"a.txt"} becomes -j 1 a.txt and -j 8 a.txt, so that
// results can be compared across job counts. A list that starts with an option stays as it is and
// runs once. A lone - is no option, and an empty list still gets both runs.
std::vector<std::vector<std::string>> with_each_job_count(const std::vector<std::string>& arguments) {
    const bool names_an_option = !arguments.empty() && arguments[0].size() > 1 && arguments[0][0] == '-';
    if (names_an_option) return {arguments};
    std::vector<std::vector<std::string>> runs;
    for (const char* jobs : {"1", "8"}) {
        std::vector<std::string> run = {"-j", jobs};
        run.insert(run.end(), arguments.begin(), arguments.end());
        runs.push_back(run);
    }
    return runs;
}

// Reads hex numbers separated by blanks, one byte each, until the text ends or something is no
// number: "0d 0a" gives two bytes.
std::string from_hex(const std::string& hex) {
    std::istringstream in(hex);
    std::string bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

namespace shown {
const std::string no_script = from_hex("93 fc 97 cd 83 65 83 4c 83 58 83 67 82 aa 82 a0 82 e8 82 dc 82 b9 82 f1");
const std::string script_unreadable = from_hex("93 fc 97 cd 83 65 83 4c 83 58 83 67 82 aa 93 c7 82 df 82 dc 82 b9 82 f1");
const std::string area_range = from_hex("95 cf 8a b7 97 cc 88 e6 82 cc 8e 77 92 e8 82 aa 95 73 90 b3 82 c5 82 b7 81 42 81 69 82 50 81 60 82 50 82 4f 82 4f 82 dc 82 c5 81 6a");
const std::string offset_range = from_hex("95 cf 8a b7 97 cc 88 e6 82 cc 8e 77 92 e8 82 aa 95 73 90 b3 82 c5 82 b7 81 42 81 69 81 7c 82 54 82 4f 81 60 81 7b 82 54 82 4f 82 dc 82 c5 81 6a");
const std::string too_many_frames = from_hex("82 62 82 66 96 87 90 94 82 aa 91 bd 82 b7 82 ac 82 c4 8f 88 97 9d 82 c5 82 ab 82 dc 82 b9 82 f1 82 c5 82 b5 82 bd 81 42 90 5c 82 b5 96 f3 82 c8 82 a2 81 42");
const std::string picture_unreadable = from_hex("82 61 82 6c 82 6f 82 aa 93 c7 82 df 82 dc 82 b9 82 f1 82 c5 82 b5 82 bd");
const std::string speed_range = from_hex("91 ac 93 78 8e 77 92 e8 82 cd 82 50 81 60 82 50 82 51 82 4f 82 dc 82 c5 82 c5 82 a8 8a e8 82 a2 82 b5 82 dc 82 b7");
const std::string format_word = from_hex("88 b3 8f 6b 8c 60 8e ae 8e 77 92 e8 82 cd 20 62 65 74 61 20 82 a9 20 70 69 63 73 20 82 c5 82 a8 8a e8 82 a2 82 b5 82 dc 82 b7");
const std::string picture_too_large = from_hex("20 3a 20 82 c5 82 a9 82 b7 82 ac 82 dc 82 b7 82 e6");
const std::string unsupported_depth = from_hex("20 3a 20 83 74 83 8b 83 4a 83 89 81 5b 82 b6 82 e1 82 c8 82 a2 82 c5 82 b7 82 e6");
const std::string script_too_large = from_hex("93 fc 97 cd 83 65 83 4c 83 58 83 67 82 aa 91 e5 82 ab 82 b7 82 ac 82 dc 82 b7 81 69 82 55 82 54 82 54 82 52 82 53 83 6f 83 43 83 67 82 dc 82 c5 81 6a");
const std::string path_too_long = from_hex("83 70 83 58 82 aa 92 b7 82 b7 82 ac 82 dc 82 b7 81 69 82 58 82 58 95 b6 8e 9a 82 dc 82 c5 81 6a");
const std::string unsupported_bmp = from_hex("20 3a 20 91 ce 89 9e 82 b5 82 c4 82 a2 82 c8 82 a2 82 61 82 6c 82 6f 8c 60 8e ae 82 c5 82 b7 82 e6");
}  // namespace shown

std::string report(const std::string& message, int line) {
    return message + "\r\n : line No." + std::to_string(line) + "\r\n";
}

}  // namespace cgreel::testing
