// The README's recipe from a video to an animation, run as a reader runs it:
// the lines between its recipe markers, each through /bin/sh, with `cgreel`
// the tool under test, on clips of three shapes that ffmpeg draws. What the
// reader must get: a frame for every fifteenth of a second, no black band
// where the tool's window ran past the picture, and a GIF as long as the
// clip.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder_oracles.hpp"
#include "gif_strict_decoder.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

namespace fs = std::filesystem;

const fs::path readme = (fs::path(CGREEL_TEST_DATA) / ".." / ".." / "README.md").lexically_normal();
const std::string recipe_begin = "<!-- recipe: begin -->";
const std::string recipe_end = "<!-- recipe: end -->";

// The command lines of the one sh block between the markers; empty when the
// markers, the block or anything else between them is not as the test
// expects, so that a rewritten README cannot leave the test running less.
std::vector<std::string> recipe_lines(const std::string& text) {
    const std::size_t begin = text.find(recipe_begin);
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find(recipe_end, begin);
    if (end == std::string::npos) return {};
    std::istringstream between(text.substr(begin + recipe_begin.size(), end - begin - recipe_begin.size()));
    std::vector<std::string> lines;
    int blocks = 0;
    bool inside = false;
    for (std::string line; std::getline(between, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!inside && line == "```sh") {
            inside = true;
            ++blocks;
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside) {
            lines.push_back(line);
        } else {
            return {};
        }
    }
    return blocks == 1 && !inside ? lines : std::vector<std::string>{};
}

struct Clip {
    const char* name;
    int width;
    int height;
    int rate;  // of the source, frames a second
};

// Names the clip in a failure's heading, where GoogleTest would show its bytes.
void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

class ReadmeRecipeTest : public ::testing::TestWithParam<Clip> {};

#if !defined(_WIN32)

constexpr int clip_seconds = 2;
constexpr int recipe_rate = 15;   // frames a second, as the recipe takes them and plays them
constexpr int recipe_scale = 3;   // the recipe's --scale
constexpr int frame_width = 128;
constexpr int frame_height = 88;
// testsrc2 has no black row or column at its edges, and a whole black line
// or two can be the resampling of a dark edge; a window past a 16 : 9
// picture leaves 16 black rows.
constexpr int band_lines = 4;

// Runs one line through /bin/sh in dir with bin first on the PATH and
// standard input empty; what the line prints goes to log, replacing what
// an earlier line printed. The line's exit status, or -1 when it did not
// exit.
int run_shell_line(const fs::path& dir, const fs::path& bin, const std::string& line, const fs::path& log) {
    const char* path = std::getenv("PATH");
    const std::string search = bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    const pid_t child = fork();
    if (child == 0) {
        const int input = open("/dev/null", O_RDONLY);
        const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || output < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        setenv("PATH", search.c_str(), 1);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder in which `cgreel` is the tool under test and nothing else, to
// come first on the PATH.
fs::path tool_folder(const ScratchDir& scratch) {
    const fs::path bin = scratch / "bin";
    fs::create_directory(bin);
    fs::create_symlink(fs::absolute(CGREEL_BINARY), bin / "cgreel");
    return bin;
}

std::string frame_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "frame%03d.png", number);
    return name;
}

// Every file --unpack writes for frame_count frames, as list_files sorts them.
std::vector<std::string> unpacked_files(int frame_count) {
    std::vector<std::string> names = {"animation.gif"};
    for (int k = 1; k <= frame_count; ++k) names.push_back(frame_name(k));
    names.push_back("sheet.png");
    return names;
}

struct Edge {
    const char* name;
    bool rows;      // rows, or else columns
    bool from_end;  // counted from the bottom or the right
};

constexpr Edge edges[] = {{"top", true, false}, {"bottom", true, true}, {"left", false, false}, {"right", false, true}};

bool black(const picture_test::Rgb& pixel) { return pixel.red == 0 && pixel.green == 0 && pixel.blue == 0; }

// How many whole rows or columns of black lie next to the edge.
int black_lines_at(const decoder_oracles::OracleResult& frame, const Edge& edge) {
    const int lines = edge.rows ? frame.height : frame.width;
    const int length = edge.rows ? frame.width : frame.height;
    for (int count = 0; count < lines; ++count) {
        const int line = edge.from_end ? lines - 1 - count : count;
        for (int along = 0; along < length; ++along) {
            const int x = edge.rows ? along : line;
            const int y = edge.rows ? line : along;
            if (!black(frame.pixels[static_cast<std::size_t>(y * frame.width + x)])) return count;
        }
    }
    return lines;
}

void expect_no_black_band(const fs::path& png) {
    SCOPED_TRACE(png.filename().string());
    const decoder_oracles::OracleResult frame = decoder_oracles::decode_with_libspng(read_file(png));
    ASSERT_EQ(frame.outcome, decoder_oracles::OracleOutcome::decoded);
    ASSERT_EQ(frame.width, frame_width);
    ASSERT_EQ(frame.height, frame_height);
    for (const Edge& edge : edges) {
        EXPECT_LT(black_lines_at(frame, edge), band_lines) << "a black band at the " << edge.name;
    }
}

// The GIF plays as long as the clip, to within one frame of the recipe's
// rate, at the recipe's scale.
void expect_gif_as_long_as_clip(const fs::path& gif, int frame_count) {
    const StrictGif read = read_gif_strictly(read_file(gif));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.width, recipe_scale * frame_width);
    EXPECT_EQ(read.height, recipe_scale * frame_height);
    ASSERT_EQ(static_cast<int>(read.images.size()), frame_count);
    int hundredths = 0;
    for (const StrictImage& image : read.images) hundredths += image.delay;
    EXPECT_LE(recipe_rate * std::abs(hundredths - 100 * clip_seconds), 100)
        << "the GIF plays for " << hundredths << " hundredths of a second, the clip for " << clip_seconds << " s";
}

std::string clip_command(const Clip& clip) {
    return "ffmpeg -v error -f lavfi -i testsrc2=size=" + std::to_string(clip.width) + "x" +
           std::to_string(clip.height) + ":rate=" + std::to_string(clip.rate) + " -t " +
           std::to_string(clip_seconds) + " -pix_fmt yuv420p clip.mp4";
}

#endif

TEST_P(ReadmeRecipeTest, TurnsTheClipIntoAnAnimationAsLongAsItWithoutBlackBands) {
    const std::vector<std::string> recipe = recipe_lines(read_text(readme));
    ASSERT_FALSE(recipe.empty()) << readme.string() << " holds no one sh block between " << recipe_begin << " and "
                                 << recipe_end;
#if defined(_WIN32)
    GTEST_SKIP() << "the recipe is written for sh, and Windows has no /bin/sh";
#else
    if (!fs::exists("/bin/sh")) GTEST_SKIP() << "the recipe is written for sh, and there is no /bin/sh";
    ScratchDir scratch;
    const fs::path bin = tool_folder(scratch);
    const fs::path log = scratch / "log.txt";
    const fs::path work = scratch / "work";
    fs::create_directory(work);
    if (run_shell_line(work, bin, "ffmpeg -version", log) != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const Clip& clip = GetParam();
    ASSERT_EQ(run_shell_line(work, bin, clip_command(clip), log), 0) << read_text(log);
    for (const std::string& line : recipe) {
        ASSERT_EQ(run_shell_line(work, bin, line, log), 0) << line << "\n" << read_text(log);
    }
    const int frame_count = recipe_rate * clip_seconds;
    const fs::path anim = work / "anim";
    ASSERT_EQ(list_files(anim), unpacked_files(frame_count));
    // One frame with a band tells the fault; thirty would only bury it.
    for (int k = 1; k <= frame_count && !HasFailure(); ++k) expect_no_black_band(anim / frame_name(k));
    expect_gif_as_long_as_clip(anim / "animation.gif", frame_count);
#endif
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadmeRecipeTest,
                         ::testing::Values(Clip{"Wide16x9", 640, 360, 30}, Clip{"Classic4x3", 640, 480, 25},
                                           Clip{"Upright9x16", 360, 640, 24}),
                         [](const ::testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cgreel::testing
