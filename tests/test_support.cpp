#include "test_support.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace cgreel::testing {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cgreel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::filesystem::path& path) {
    Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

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

ToolRun run_tool(const std::filesystem::path& working_dir, const std::vector<std::string>& arguments,
                 const std::string& locale) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        int null_input = open("/dev/null", O_RDONLY);
        if (null_input >= 0) dup2(null_input, STDIN_FILENO);
        if (chdir(working_dir.c_str()) != 0) _exit(126);
        setenv("LC_ALL", locale.c_str(), 1);
        std::vector<char*> argv;
        std::string program = CGREEL_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    ToolRun run{-1, {}};
    char buffer[65536];
    for (;;) {
        ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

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
const std::string bmp_unreadable = from_hex("82 61 82 6c 82 6f 82 aa 93 c7 82 df 82 dc 82 b9 82 f1 82 c5 82 b5 82 bd");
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
