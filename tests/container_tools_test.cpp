// cgreel --info and --unpack through the real binary, on containers the tool
// wrote and on damaged copies of them. The pictures it writes are read back
// with independent decoders (libpng, giflib) where the build has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "bmp_builder.hpp"
#include "container_decoding.hpp"
#include "gif_strict_decoder.hpp"
#include "locked_folder.hpp"
#include "pics_stream_bits.hpp"
#include "png_builder.hpp"
#include "test_support.hpp"

#if defined(CGREEL_HAVE_DECODERS)
#include <gif_lib.h>
#include <png.h>
#endif

namespace cgreel::testing {
namespace {

namespace fs = std::filesystem;

// Drives the command-line tool from the outside: tests put a container into a scratch folder, run
// the tool there and compare exit status, printed lines and written files with expectations worked
// out here from the container's own bytes. Many tests start from one shared pair of containers
// that a single script run makes on first use, and they change only copies of it. Report texts are
// rebuilt line by line from the header and size table, so a damage case states just its frame
// states and its last line. The unpack tests compute the expected greys, sheet and frame delays
// themselves and hold the decoded pictures against them.
std::uint32_t stripes(int x, int y) { return static_cast<std::uint32_t>((x / 7 + y / 5) * 37 % 256) * 0x010101; }
// Squared distance from the point (64, 44), so the sum is never negative and the remainder stays
// within 0 to 255. At (0, 0) it is 4096 + 1936 = 6032, divided by 9 gives 670, and 670 % 256 =
// 158. The factor 0x010101 copies that value into all three colour bytes.
std::uint32_t rings(int x, int y) {
    const int dx = x - 64;
    const int dy = y - 44;
    return static_cast<std::uint32_t>((dx * dx + dy * dy) / 9 % 256) * 0x010101;
}
// Unlike the other two patterns this one is not grey. The products can pass 255 and carry into the
// next byte: at x = 50, y = 0 the value is 100, so the lowest byte holds 300 - 256 = 44, the
// middle one 200 + 1 = 201 and the highest 100.
std::uint32_t wedge(int x, int y) { return static_cast<std::uint32_t>(x * 2 + y) % 256 * 0x010203; }

// Four frames, the fourth a repeat of the second, saved in both formats.
struct Saved {
    // The folder the script runs in. The tests take only the two byte vectors below from here and
    // write them into scratch folders of their own, so no test can disturb another one's input.
    ScratchDir dir;
    Bytes pics;
    Bytes beta;
};

// Runs the tool once, at the first call, and hands the same object to every later caller. Callers
// get a const reference and must copy the bytes before damaging them.
const Saved& saved_containers() {
    // A function-level static is initialised once, and the object behind the pointer is not
    // destroyed when the process ends, so references to it stay valid through every test.
    static const Saved* saved = [] {
        auto* s = new Saved;
        write_file(s->dir / "a.bmp", picture_test::bmp24(128, 88, stripes));
        write_file(s->dir / "b.bmp", picture_test::bmp24(200, 150, rings));
        write_file(s->dir / "c.bmp", picture_test::bmp24(64, 44, wedge));
        // The order of the frames is relied upon further down: three new frames, then a repeat
        // whose entry points at index 1. With 4 entries the size table fills bytes 16 to 23, the
        // repeat's entry lies at byte 22 and the first frame's data starts at byte 24.
        write_file(s->dir / "s.txt", std::string("a.bmp\nb.bmp\nc.bmp\nb.bmp\n#save f.pics 30 pics\n#save f.beta 7 beta\n"));
        const ToolRun run = run_tool(s->dir.path(), {"s.txt"});
        // An ASSERT would not compile here, since it returns without a value and this lambda
        // returns a pointer. When the run fails, the failure is recorded in whichever test asked
        // for the containers first.
        EXPECT_EQ(run.exit_status, 0) << run.output;
        s->pics = read_file(s->dir / "f.pics");
        s->beta = read_file(s->dir / "f.beta");
        return s;
    }();
    return *saved;
}

// Splits only at a carriage return followed by a line feed, so a lone line feed stays inside its
// line and makes a comparison fail. Output that ends with a proper line end gives no empty last
// element, and empty output gives an empty list.
std::vector<std::string> lines_of(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(output.substr(start, end - start));
    }
    // Text left after the last line end is marked, so a report whose final line lacks its line end
    // cannot compare equal to the expected one.
    if (start < output.size()) lines.push_back(output.substr(start) + " (no line end)");
    return lines;
}

std::string frame_number(int k) {
    // Three digits are the least, not the most. The largest number a size entry can lead to is
    // 0x7FFF + 1 = 32768, whose five digits and closing zero still fit into the 8 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%03d", k);
    return text;
}

// The first line of the report, from the file's header as the layout has it.
std::string header_line(const std::string& name, const Bytes& file) {
    const std::string length = std::to_string(file.size()) + " bytes";
    // A file too short for a header has no speed or frame count to show, so a file of 3 bytes
    // gives just "x: 3 bytes".
    if (file.size() < header_bytes) return name + ": " + length;
    const std::string magic(file.begin(), file.begin() + 4);
    // A wrong magic changes only the format's name. Speed and frame count are still printed from
    // their places in the header, whatever those bytes hold.
    const std::string format = magic == "BETA" || magic == "PICS" ? magic : "unknown format";
    return name + ": " + format + ", speed " + std::to_string(u32_at(file.data() + 4)) + ", " +
           std::to_string(u16_at(file.data() + 8)) + " frames, " + length;
}

// The line of frame k (from 0), from its size entry and what the report
// should say of it: d its data decodes (a BETA frame's line then says no
// more), x it does not, l a BETA frame with levels above 12, m its data is
// missing, r a repeat.
std::string frame_line(const Bytes& file, std::size_t k, char state) {
    // The entry is read from the file as it stands after any damage, so a changed size shows up in
    // the expected line by itself. The size table must be complete for this read, which is why the
    // cases cut inside the table carry no frame states.
    const std::uint16_t entry = u16_at(file.data() + header_bytes + 2 * k);
    const std::string start = frame_number(static_cast<int>(k + 1)) + ": ";
    // The low 15 bits count frames from 0 while the report counts from 1: entry 0x8001 becomes
    // "same as frame 002". An index past the last frame is printed the same way, 0x8000 | 400 as
    // frame 401.
    if (state == 'r') return start + "same as frame " + frame_number((entry & 0x7FFF) + 1);
    const std::string line = start + "new, " + std::to_string(entry) + " bytes";
    switch (state) {
    // The first byte of the magic tells the formats apart here, since just a PICS frame has a
    // stream whose decoding is worth a remark.
    case 'd': return line + (file[0] == 'P' ? ", decodes" : "");
    case 'x': return line + ", does not decode";
    case 'l': return line + ", levels above 12";
    case 'm': return line + ", data missing";
    default: ADD_FAILURE() << "no frame state " << state; return line;
    }
}

// The whole report: the header line, one line per state, then last.
std::vector<std::string> expected_report(const std::string& name, const Bytes& file, const std::string& states,
                                         const std::string& last) {
    std::vector<std::string> lines = {header_line(name, file)};
    // One line is made for each state character rather than for each entry in the table, so an
    // empty string stands for a report that stops before the frames.
    for (std::size_t k = 0; k < states.size(); ++k) lines.push_back(frame_line(file, k, states[k]));
    lines.push_back(last);
    return lines;
}

// The report of a sound container, from its own size table.
std::vector<std::string> sound_report(const std::string& name, const Bytes& file) {
    // Each new frame is given the state d without being decoded here. A container that is not
    // sound would therefore show up as a difference from the tool's report.
    std::string states;
    for (std::uint16_t size : read_container(file).sizes) states += (size & duplicate_flag) != 0 ? 'r' : 'd';
    return expected_report(name, file, states, "sound");
}

TEST(ContainerInfo, ReportsEverySoundContainerLineByLine) {
    const Saved& s = saved_containers();
    ScratchDir dir;
    write_file(dir / "f.pics", s.pics);
    write_file(dir / "f.beta", s.beta);
    // The length is passed explicitly because a string built from the bare literal would end at
    // the first zero. The 16 bytes are a header with speed 5 and no frames, so the report is only
    // the header line and "sound".
    write_file(dir / "empty.beta", text(std::string("BETA\x05\0\0\0\0\0\0\0\0\0\0\0", 16)));
    for (const char* name : {"f.pics", "f.beta", "empty.beta"}) {
        SCOPED_TRACE(name);
        const ToolRun run = run_tool(dir.path(), {"--info", name});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(lines_of(run.output), sound_report(name, read_file(dir / name)));
    }
    // Checks one line against a literal instead of the helpers' result, so a mistake in the
    // helpers cannot hide behind itself. The six lines are the header, four frames and the
    // verdict, which puts frame 4 at index 4.
    const std::vector<std::string> pics = lines_of(run_tool(dir.path(), {"--info", "f.pics"}).output);
    ASSERT_EQ(pics.size(), 6u);
    EXPECT_EQ(pics[4], "004: same as frame 002");
}

// The largest container any writer can make, in bytes.
constexpr std::size_t largest_container = header_bytes + 2 * 500 + 500 * std::size_t{pixels_per_frame};

// One way of spoiling a saved container, with what the report must then say. The expected header
// and frame lines are computed after the change has been made, so a case needs to spell out only
// what cannot be read from the changed bytes.
struct Damage {
    const char* name;
    bool pics;                              // which of the two containers
    std::function<void(Bytes&)> change;
    std::string frames;                     // each frame line's state, as frame_line reads it
    std::string problem;                    // the report's last line
    std::string header = "";                // the report's first line, when the header does not give it
};

// The place is a byte offset from the start of the file, and the two bytes must already exist.
// Frame k, counted from 0, has its entry at 16 + 2k, so 16, 18, 20 and 22 address the four frames
// of the saved containers.
void put16(Bytes& file, std::size_t at, std::uint16_t value) { put_u16(file.data() + at, value); }

// Where new frame k's data starts in a container with 4 entries.
std::size_t data_start(const Bytes& file, int k) {
    std::size_t at = header_bytes + 2 * 4;
    for (int i = 0; i < k; ++i) {
        // Sizes are added from the table as it is at the time of the call, so a caller that has
        // already changed an entry gets the shifted position. Entries with the repeat flag have no
        // data and add nothing.
        const std::uint16_t size = u16_at(file.data() + header_bytes + 2 * i);
        if ((size & duplicate_flag) == 0) at += size;
    }
    return at;
}

std::vector<Damage> damages() {
    // The inner function keeps its own copy of the size, because it is called long after this one
    // has returned. Resizing also lengthens a file, with zero bytes, which the two cases around
    // the largest container make use of.
    const auto cut_to = [](std::size_t size) { return [size](Bytes& f) { f.resize(size); }; };
    const Saved& s = saved_containers();
    const std::size_t pics_size = s.pics.size();
    const std::size_t beta_size = s.beta.size();
    const std::uint16_t first_pics = u16_at(s.pics.data() + 16);
    // 16 + 2 * 500 + 500 * 11264 = 5633016 bytes: the header, a full size table and 500 new frames
    // of one byte per pixel.
    const std::string largest = std::to_string(largest_container);
    // The problem line names the first fault, even when the frame lines show more. In "repeat of a
    // later frame" both frame 1 and frame 4 get bad entries, and frame 1 is the one named. Frame 1
    // then owns no data, so frame 2 is read from byte 24, where frame 1's stream begins, and
    // frames 2 and 3 no longer decode.
    return {
        {"empty file", true, cut_to(0), "", "unsound: the file ends at byte 0, inside the 16-byte header"},
        {"cut in the magic", true, cut_to(3), "", "unsound: the file ends at byte 3, inside the 16-byte header"},
        {"cut in the speed", true, cut_to(6), "", "unsound: the file ends at byte 6, inside the 16-byte header"},
        {"cut in the reserved bytes", false, cut_to(15), "", "unsound: the file ends at byte 15, inside the 16-byte header"},
        {"cut before the size table", true, cut_to(16), "", "unsound: the file ends at byte 16, inside the size table of 4 frames"},
        {"cut in the size table", false, cut_to(23), "", "unsound: the file ends at byte 23, inside the size table of 4 frames"},
        {"cut in the first frame", false, cut_to(100), "mmmr",
         "unsound: frame 001: the file ends at byte 100, " + std::to_string(beta_size - 100) + " bytes short of the " +
             std::to_string(beta_size) + " the frames need"},
        {"one byte short", true, cut_to(pics_size - 1), "ddmr",
         "unsound: frame 003: the file ends at byte " + std::to_string(pics_size - 1) + ", 1 bytes short of the " +
             std::to_string(pics_size) + " the frames need"},
        {"extra bytes", false, [](Bytes& f) { f.insert(f.end(), 3, 0); }, "dddr",
         "unsound: byte " + std::to_string(beta_size) + ": 3 bytes after the last frame's data"},
        {"as long as the largest container", true, cut_to(largest_container), "dddr",
         "unsound: byte " + std::to_string(pics_size) + ": " + std::to_string(largest_container - pics_size) +
             " bytes after the last frame's data"},
        {"a byte longer than the largest container", true, cut_to(largest_container + 1), "",
         "unsound: the file goes on past byte " + largest + ", longer than any container",
         "x: more than " + largest + " bytes"},
        {"wrong magic", true, [](Bytes& f) { f[0] = 'X'; }, "", "unsound: byte 0: magic 58 49 43 53 is neither BETA nor PICS"},
        {"lower-case magic", false, [](Bytes& f) { f[0] = 'b'; }, "", "unsound: byte 0: magic 62 45 54 41 is neither BETA nor PICS"},
        {"reserved byte set", true, [](Bytes& f) { f[13] = 7; }, "", "unsound: byte 13: reserved byte is 7, not 0"},
        {"501 frames", false, [](Bytes& f) { put16(f, 8, 501); }, "", "unsound: byte 8: 501 frames, more than 500"},
        // The frames after a size that is not allowed start where the size
        // table puts them.
        {"BETA frame of 5631 bytes", false, [](Bytes& f) { put16(f, 18, 5631); }, "dxdr",
         "unsound: frame 002, byte 18: size 5631, not 5632"},
        {"PICS frame of 3 bytes", true, [](Bytes& f) { put16(f, 16, 3); }, "xxxr",
         "unsound: frame 001, byte 16: size 3, not 4 to 11264"},
        {"PICS frame of 11265 bytes", true, [](Bytes& f) { put16(f, 20, 11265); }, "ddmr",
         "unsound: frame 003, byte 20: size 11265, not 4 to 11264"},
        {"repeat of a later frame", true, [](Bytes& f) { put16(f, 22, 0x8000 | 3); put16(f, 16, 0x8000 | 2); }, "rxxr",
         "unsound: frame 001, byte 16: repeats frame 003, a later frame"},
        {"repeat of itself", false, [](Bytes& f) { put16(f, 22, 0x8000 | 3); }, "dddr",
         "unsound: frame 004, byte 22: repeats frame 004, itself"},
        {"repeat of a frame past the last", false, [](Bytes& f) { put16(f, 22, 0x8000 | 400); }, "dddr",
         "unsound: frame 004, byte 22: repeats frame 401, a later frame"},
        {"repeat of a repeat", false,
         [](Bytes& f) {
             put16(f, 20, 0x8000 | 1);  // frame 3 repeats frame 2, and frame 4 now repeats frame 3
             put16(f, 22, 0x8000 | 2);
             // Only two new frames are left, so the third frame's data has to go as well. The file
             // is then 24 + 2 * 5632 = 11288 bytes, just what the table adds up to, and the repeat
             // remains the only problem.
             f.erase(f.end() - beta_frame_bytes, f.end());
         },
         "ddrr", "unsound: frame 004, byte 22: repeats frame 003, a frame that repeats another"},
        {"stream with a byte it does not use", true,
         [first_pics](Bytes& f) {
             // The entry must be raised before data_start is called. With a first size of n the
             // table then says n + 1, data_start gives 24 + n + 1, and the subtraction leads to 24
             // + n, directly behind the old stream. That is also the byte the problem line names.
             put16(f, 16, static_cast<std::uint16_t>(first_pics + 1));
             f.insert(f.begin() + static_cast<std::ptrdiff_t>(data_start(f, 1) - 1), 0);
         },
         "xddr", "unsound: frame 001, byte " + std::to_string(24 + first_pics) + ": the PICS stream ends 1 bytes before its size"},
    };
}

TEST(ContainerInfo, TellsTheFirstProblemOfADamagedContainer) {
    const Saved& s = saved_containers();
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.name);
        ScratchDir dir;
        // A copy, since the saved containers are shared by all tests.
        Bytes file = d.pics ? s.pics : s.beta;
        d.change(file);
        write_file(dir / "x", file);
        const ToolRun info = run_tool(dir.path(), {"--info", "x"});
        EXPECT_EQ(info.exit_status, 255);
        // Built after the change, from the same bytes the tool reads. Only then does the list's
        // first line give the damaged file's length and header fields.
        std::vector<std::string> report = expected_report("x", file, d.frames, d.problem);
        if (!d.header.empty()) report.front() = d.header;
        EXPECT_EQ(lines_of(info.output), report);
        const ToolRun unpack = run_tool(dir.path(), {"--unpack", "x", "out"});
        EXPECT_EQ(unpack.exit_status, 255);
        // An unpack reports the same first and last line without the frame lines between them. It
        // must also find the damage before it makes the directory, or the check below would see an
        // empty one.
        EXPECT_EQ(lines_of(unpack.output), (std::vector<std::string>{report.front(), report.back()}));
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// What --info and --unpack say of an input longer than any container,
// however long it goes on.
std::vector<std::string> longer_than_any(const std::string& name) {
    const std::string largest = std::to_string(largest_container);
    return {name + ": more than " + largest + " bytes",
            "unsound: the file goes on past byte " + largest + ", longer than any container"};
}

TEST(ContainerInfo, ReadsNoFurtherThanTheLargestContainer) {
    ScratchDir dir;
    std::vector<std::string> inputs = {"sparse"};
    {
        std::ofstream create(dir / "sparse", std::ios::binary);
    }
    // The constant is widened before the shift, as 20 << 30 does not fit into a 32-bit int.
    std::filesystem::resize_file(dir / "sparse", std::uintmax_t{20} << 30);  // 20 GiB, held as a hole
    // This device gives zero bytes without end, so a tool that read to the end of its input before
    // judging it would not return.
    if (!on_windows) inputs.push_back("/dev/zero");
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--info", input}, {"--unpack", input, "out"}}) {
            const ToolRun run = run_tool(dir.path(), arguments);
            EXPECT_EQ(run.exit_status, 255);
            EXPECT_EQ(lines_of(run.output), longer_than_any(input));
            EXPECT_FALSE(fs::exists(dir / "out"));
        }
    }
}

#if !defined(_WIN32)
TEST(ContainerInfo, EndsOnAPipeWithoutEnd) {
    ScratchDir dir;
    for (const char* tool : {"--info", "--unpack"}) {
        SCOPED_TRACE(tool);
        // The pipe is opened by a path like any other file, so the run takes the tool's ordinary
        // way of reading and the name appears in the report unchanged.
        std::vector<std::string> arguments = {tool, "/dev/stdin"};
        if (std::string(tool) == "--unpack") arguments.push_back("out");
        const FedRun fed = run_tool_on_endless_input(dir.path(), arguments);
        EXPECT_EQ(fed.run.exit_status, 255);
        EXPECT_EQ(lines_of(fed.run.output), longer_than_any("/dev/stdin"));
        // The tool reads one byte past the largest container; the pipe
        // holds what was fed beyond that.
        EXPECT_LT(fed.bytes_fed, largest_container + (std::uint64_t{1} << 20));
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}
#else
TEST(ContainerInfo, EndsOnAPipeWithoutEnd) { GTEST_SKIP() << "POSIX only: the test feeds /dev/stdin"; }
#endif

// A name far longer than any path the tool opens comes back whole in the
// line that refuses it.
TEST(ContainerInfo, ALongNameComesOutWholeWithItsLineEnd) {
    ScratchDir dir;
    write_file(dir / "f.pics", saved_containers().pics);
    // 2000 characters are far more than the 255 bytes that common file systems allow for one name,
    // so opening it fails on the name itself. The whole output is compared, which would show a
    // message cut short or a lost line end.
    const std::string name(2000, 'n');
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    const Case cases[] = {
        {{"--info", name}, name + ": cannot be read\r\n"},
        {{"--unpack", name, "out"}, name + ": cannot be read\r\n"},
        {{"--unpack", "f.pics", name}, name + ": the directory's name is too long\r\n"},
    };
    for (const Case& c : cases) {
        // Only the first 8 characters of the name go into the trace, to keep a failure readable.
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1].substr(0, 8));
        const ToolRun run = run_tool(dir.path(), c.arguments);
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(run.output, c.output);
    }
}

// A PICS container of one new frame, shown `shown` times in all.
Bytes one_frame_pics(const Bytes& stream, std::uint32_t speed = 30, int shown = 1) {
    // The 16 bytes are the magic and a header of zeros, whose speed and frame count are filled in
    // next.
    Bytes file = text(std::string("PICS\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    put_u32(file.data() + 4, speed);
    put16(file, 8, static_cast<std::uint16_t>(shown));
    // The size table has to exist before its entries are written, as put16 stores into bytes that
    // are already there. With 30 frames shown, the stream starts at 16 + 60 = 76.
    file.resize(header_bytes + 2 * static_cast<std::size_t>(shown));
    put16(file, header_bytes, static_cast<std::uint16_t>(stream.size()));
    // The flag with index 0 means a repeat of the first frame, so the container plays any number
    // of frames from a single stream.
    for (int k = 1; k < shown; ++k) put16(file, header_bytes + 2 * static_cast<std::size_t>(k), duplicate_flag);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// The smallest stream for a whole frame: level 5 at pixel 0, a chain that ends at once with 00,
// and a skip of 11263 that fills the frame up to its last pixel. The skip takes 12 zeros, a one
// and 13 further bits, so the stream is 4 + 2 + 26 = 32 bits, exactly 4 bytes with no padding.
Bytes uniform_pics_stream() { return pics_stream::pack_stream_bits("0101 00 " + pics_stream::gamma(11263)); }

TEST(ContainerInfo, TellsWhereAPicsStreamGoesWrong) {
    const std::string damaged = ": the PICS stream does not decode";
    using pics_stream::gamma;
    using pics_stream::pack_stream_bits;
    const std::string value = "0101";  // every head's value, 5
    std::string one_step_too_many = value;
    // Each 01 goes 128 pixels on, straight down one row. From pixel 0 the 87th step still lands in
    // the last row, at 11136, and the 88th at 11264, one past the last pixel.
    for (int row = 0; row < 88; ++row) one_step_too_many += " 01";  // one step down more than there are rows
    // 34 bits, stored in 4 bytes.
    Bytes cut_in_the_skip = pack_stream_bits(value + " 01 00 " + gamma(11263));
    // The extra 01 makes 34 bits, which need 5 bytes, and dropping the last one leaves 32, so the
    // skip count lacks its final two bits. Four bytes are still an allowed size, so the fault lies
    // in the stream and not in the size entry.
    cut_in_the_skip.pop_back();
    struct Case {
        const char* name;
        Bytes stream;
        std::string problem;  // empty: the frame decodes
    };
    // All these streams have at least 4 bytes, so none is refused for its size. The skip of 11264
    // is one more than the uniform frame's and would end at pixel 11264, outside the frame.
    const Case cases[] = {
        {"uniform", uniform_pics_stream(), ""},
        {"chain off the frame", pack_stream_bits(one_step_too_many), damaged},
        // The chain places pixel 128, the skip then ends on it.
        {"head onto a pixel a chain placed",
         pack_stream_bits(value + " 01 00 " + gamma(127) + " 0011 00 " + gamma(11134)), damaged},
        {"skip past the end", pack_stream_bits(value + " 00 " + gamma(11264)), damaged},
        {"skip of too many zeros", pack_stream_bits(value + " 00 " + std::string(30, '0') + "1"), damaged},
        {"cut in the skip count", cut_in_the_skip, damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "x.pics", one_frame_pics(c.stream));
        const ToolRun run = run_tool(dir.path(), {"--info", "x.pics"});
        const std::vector<std::string> lines = lines_of(run.output);
        // The lines are indexed below, so a report of another length must stop the test here.
        ASSERT_EQ(lines.size(), 3u) << run.output;
        if (c.problem.empty()) {
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_EQ(lines[1], "001: new, " + std::to_string(c.stream.size()) + " bytes, decodes");
            EXPECT_EQ(lines[2], "sound");
            continue;
        }
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(lines[1], "001: new, " + std::to_string(c.stream.size()) + " bytes, does not decode");
        // A search that may only match at position 0 is a test for a beginning. The byte at which
        // decoding failed is left open, and the following check covers the wording after it.
        EXPECT_EQ(lines[2].rfind("unsound: frame 001, byte ", 0), 0u) << lines[2];
        EXPECT_NE(lines[2].find(c.problem), std::string::npos) << lines[2];
    }
}

TEST(ContainerInfo, RefusesBadCommandLines) {
    ScratchDir dir;
    write_file(dir / "f.pics", saved_containers().pics);
    // The frame rate is tried just outside both ends of its range, at 0 and 51, as well as missing
    // and not a number. The container named in the unpack lines is a sound one, so only the
    // command line can be the reason for refusing.
    const std::vector<std::vector<std::string>> lines = {
        {"--info"}, {"--info", "a", "b"}, {"--unpack", "f.pics"}, {"--unpack", "f.pics", "out", "--fps"},
        {"--unpack", "f.pics", "out", "--fps", "0"}, {"--unpack", "f.pics", "out", "--fps", "51"},
        {"--unpack", "f.pics", "out", "--fps", "ten"}, {"--unpack", "f.pics", "out", "more"},
    };
    for (const auto& arguments : lines) {
        SCOPED_TRACE(arguments.back());
        const ToolRun run = run_tool(dir.path(), arguments);
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(run.output.rfind("usage: cgreel --info FILE\r\n", 0), 0u) << run.output;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // A well-formed command with a file that is not there gets one line about the file and not the
    // usage text.
    const ToolRun missing = run_tool(dir.path(), {"--info", "none.pics"});
    EXPECT_EQ(missing.exit_status, 255);
    EXPECT_EQ(missing.output, "none.pics: cannot be read\r\n");
}

// Every byte of a literal, zeros and all.
template <std::size_t size>
std::string all_of(const char (&literal)[size]) {
    // The array's size counts the zero the compiler adds, so one is taken off. "MM\0*\0\0\0\x08"
    // gives 8 bytes this way, where a string made from the bare literal would stop after "MM".
    return std::string(literal, size - 1);
}

// A file that begins as no container does is named for what it looks like
// rather than listed field by field. One whose magic alone is wrong, its
// reserved bytes zero, is still a damaged container, and so is a file that
// is as much of a magic as it holds.
TEST(ContainerInfo, NamesWhatAFileThatIsNoContainerLooksLike) {
    // The 8-byte signature, then the start of the IHDR chunk with width 128 and height 88, 24
    // bytes in all. It is longer than a container's header, so recognising it cannot depend on the
    // file being short.
    const std::string png_start = all_of("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x80\0\0\0\x58");
    const std::string neither = "it begins with neither BETA nor PICS";
    const std::string text_file = "it begins as a text file such as a script does";
    struct Case {
        const char* name;
        std::string bytes;
        std::string seen;  // what the line after "x is not a cgreel container: " says
    };
    // The HEIC literal is written in two pieces because a hexadecimal escape takes in every
    // hexadecimal digit after it: the f of "ftyp" would otherwise become part of \x18.
    const Case cases[] = {
        {"PNG", png_start, "it begins as a PNG picture does"},
        {"PNG signature alone", png_start.substr(0, 8), "it begins as a PNG picture does"},
        {"JPEG", all_of("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1"), "it begins as a JPEG picture does"},
        {"BMP", all_of("BM\x36\x10\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"), "it begins as a BMP picture does"},
        {"GIF87a", all_of("GIF87a\x80\0\x58\0\xF3\0\0\0\0\0"), "it begins as a GIF picture does"},
        {"GIF89a", all_of("GIF89a\x80\0\x58\0\xF3\0\0\0\0\0"), "it begins as a GIF picture does"},
        // Its reserved bytes are zero, but the picture's mark decides.
        {"little-endian TIFF", all_of("II*\0\x08\0\0\0\0\0\0\0\0\0\0\0"), "it begins as a TIFF picture does"},
        {"big-endian TIFF", all_of("MM\0*\0\0\0\x08"), "it begins as a TIFF picture does"},
        {"WebP", all_of("RIFF\x24\0\0\0WEBPVP8 "), "it begins as a WebP picture does"},
        {"RIFF of another form", all_of("RIFF\x24\0\0\0WAVEfmt "), neither},
        {"HEIC", all_of("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic"), "it begins as a HEIC picture does"},
        {"PDF", all_of("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"), "it begins as a PDF document does"},
        {"GIF of an unknown version", all_of("GIF90a\x80\0\x58\0\xF3\0\0\1\0\0"), neither},
        {"script", "#dir pictures\r\nball01.bmp\r\n#save ball.pics 30 pics\r\n", text_file},
        {"script shorter than a header", "a.bmp\n", text_file},
        {"script with Shift_JIS names", "\x83\x65\x83\x58\x83\x67.bmp\n#save a.pics 30 pics\n", text_file},
        {"bytes of no kind", all_of("\x01\x02\x03\x04\x1e\0\0\0\x04\0\x07\0\0\0\0\0"), neither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "x", c.bytes);
        const ToolRun run = run_tool(dir.path(), {"--info", "x"});
        EXPECT_EQ(run.exit_status, 255);
        // The whole output is one line, so the check also shows that no header, frame or verdict
        // line is printed for such a file.
        EXPECT_EQ(run.output, "x is not a cgreel container: " + c.seen + "\r\n");
    }
    // Hides the Container that read_container returns, within this test only.
    struct Container {
        const char* name;
        std::string bytes;
        std::string problem;
    };
    // In "PICS and more text" byte 10 is the letter o, 111. Bytes 8 and 9, a space and an m, read
    // as 27936 frames, far above 500, yet the reserved byte is what gets reported: it is checked
    // before the frame count. The ELF bytes are split for the same reason as the HEIC ones, E
    // being a hexadecimal digit.
    const Container containers[] = {
        {"zeros", std::string(20, '\0'), "unsound: byte 0: magic 00 00 00 00 is neither BETA nor PICS"},
        {"short bytes of no kind", "\x7F" "ELF", "unsound: the file ends at byte 4, inside the 16-byte header"},
        {"text after the magic", "PICS and more text", "unsound: byte 10: reserved byte is 111, not 0"},
        {"a magic cut short", "BET", "unsound: the file ends at byte 3, inside the 16-byte header"},
    };
    for (const Container& c : containers) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "x", c.bytes);
        const ToolRun run = run_tool(dir.path(), {"--info", "x"});
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(lines_of(run.output), (std::vector<std::string>{header_line("x", text(c.bytes)), c.problem}));
    }
    // An unpack reports a picture as it always has.
    ScratchDir dir;
    write_file(dir / "x", png_start);
    const ToolRun unpack = run_tool(dir.path(), {"--unpack", "x", "out"});
    EXPECT_EQ(unpack.exit_status, 255);
    const std::string magic_problem = "unsound: byte 0: magic 89 50 4E 47 is neither BETA nor PICS";
    // The PNG bytes are read as header fields all the same. Bytes 4 to 7 of the signature make the
    // speed 169478669 and bytes 8 and 9 give 0 frames, so the expected header line shows those
    // numbers after "unknown format".
    EXPECT_EQ(lines_of(unpack.output), (std::vector<std::string>{header_line("x", text(png_start)), magic_problem}));
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// DIR is made only when its parent folder is there; the line says what
// stands in the way, and nothing is made or written.
TEST(ContainerUnpack, SaysWhyTheDirectoryCannotBeMade) {
    ScratchDir dir;
    write_file(dir / "f.pics", saved_containers().pics);
    write_file(dir / "taken", text("mine"));
    struct Case {
        std::string directory;
        std::string reason;
    };
    // A backslash divides folders like a slash on every system, and doubled or trailing separators
    // are dropped before the parent is worked out. The directory itself is still printed as it was
    // typed.
    const Case cases[] = {
        {"newdir/sub", "its parent folder newdir does not exist"},
        {"newdir\\sub", "its parent folder newdir does not exist"},
        {"newdir/deeper//sub/", "its parent folder newdir/deeper does not exist"},
        {"taken", "a file of that name is in the way"},
        {"taken/sub", "its parent taken is not a folder"},
    };
    // Taken once, before the first run, so whatever any of the refused runs creates, changes or
    // removes shows in the comparison after the loop.
    const Snapshot before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        const ToolRun run = run_tool(dir.path(), {"--unpack", "f.pics", c.directory});
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(run.output, c.directory + ": cannot be made a directory: " + c.reason + "\r\n");
    }
    EXPECT_TRUE(snapshot(dir.path()) == before);
    EXPECT_FALSE(fs::exists(dir / "newdir"));
}

TEST(ContainerUnpack, SaysWhenTheFolderForTheDirectoryIsNotWritable) {
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows folder's access list is not looked at";
#else
    ScratchDir dir;  // outlives the lock
    LockedFolder locked(dir / "locked");
    // Some users, such as root, may write regardless of a folder's mode, and the refusal tested
    // below could not happen for them.
    if (!locked.locked()) GTEST_SKIP() << "cannot take the right to write from a folder";
    write_file(dir / "f.pics", saved_containers().pics);
    const ToolRun below = run_tool(dir.path(), {"--unpack", "f.pics", "locked/out"});
    EXPECT_EQ(below.exit_status, 255);
    EXPECT_EQ(below.output, "locked/out: cannot be made a directory: its parent folder locked is not writable\r\n");
    // The working folder is now the locked one, so "out" has no parent part in its name. The
    // message speaks of the current folder instead of naming one.
    const ToolRun inside = run_tool(dir / "locked", {"--unpack", "../f.pics", "out"});
    EXPECT_EQ(inside.exit_status, 255);
    EXPECT_EQ(inside.output, "out: cannot be made a directory: the current folder is not writable\r\n");
#endif
}

// PNG stores its numbers with the highest byte first, the opposite of the container's fields. The
// width lies at byte 16, behind the signature, the chunk's length and its type, and the height at
// 20. The bytes 0, 0, 2, 6 give 518.
std::uint32_t be32_at(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// What every build can check without a decoder: the files, their kinds and
// their sizes in pixels.
TEST(ContainerUnpack, WritesTheFilesItNames) {
    ScratchDir dir;
    write_file(dir / "f.pics", saved_containers().pics);
    const ToolRun run = run_tool(dir.path(), {"--unpack", "f.pics", "out", "--fps", "25"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, "out: 4 frames, sheet.png and animation.gif at 25 frames a second\r\n");
    EXPECT_EQ(list_files(dir / "out"), (std::vector<std::string>{"animation.gif", "frame001.png", "frame002.png",
                                                                 "frame003.png", "frame004.png", "sheet.png"}));
    const std::string png_signature = "\x89PNG\r\n\x1a\n";
    // Four frames fit into one row of the sheet, which is 4 * 128 pixels of frames and 3 gaps of
    // 2, so 518 wide, and 88 high.
    for (const auto& [name, width, height] : {std::tuple{"frame001.png", 128u, 88u}, {"sheet.png", 518u, 88u}}) {
        SCOPED_TRACE(name);
        const Bytes png = read_file(dir / "out" / name);
        // The signature and the complete IHDR chunk take 8 + 25 = 33 bytes. A file with nothing
        // behind them holds no picture, and the reads below need those bytes to be there.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(std::string(png.begin(), png.begin() + 8), png_signature);
        EXPECT_EQ(be32_at(png, 16), width);
        EXPECT_EQ(be32_at(png, 20), height);
        EXPECT_EQ(png[24], 8);  // bits per sample
        EXPECT_EQ(png[25], 0);  // greyscale
    }
    const Bytes gif = read_file(dir / "out/animation.gif");
    // The signature and the screen description take 13 bytes, and the fields read next lie within
    // them.
    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_EQ(u16_at(gif.data() + 6), 128);
    EXPECT_EQ(u16_at(gif.data() + 8), 88);
    // The byte that closes a GIF, so the file was written to its end.
    EXPECT_EQ(gif.back(), 0x3B);
    const StrictGif strict = read_gif_strictly(gif);
    EXPECT_EQ(strict.error, "");
    // The repeated frame gets an image of its own in the animation instead of a longer delay on
    // another one.
    EXPECT_EQ(strict.images.size(), 4u);
}

#if defined(CGREEL_HAVE_DECODERS)
std::vector<std::uint8_t> greys_of(const Levels& levels) {
    // Level 0 becomes white and level 12 black, with the fraction cut off: level 5 gives 7 * 255 /
    // 12 = 148. It holds for levels from 0 to 12.
    std::vector<std::uint8_t> greys;
    for (std::uint8_t level : levels) greys.push_back(static_cast<std::uint8_t>((12 - level) * 255 / 12));
    return greys;
}

struct Picture {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::vector<std::uint8_t> pixels;
};

Picture read_png(const fs::path& path) {
    // libpng's simplified reader expects the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) return picture;
    // Must be taken before the format is overwritten below. Afterwards the field says what was
    // asked for, and every picture would count as grey.
    picture.grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    image.format = PNG_FORMAT_GRAY;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // The size depends on the format chosen above, one byte per pixel, so it can be computed only
    // after that assignment.
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    // On a failed read the width and height stay but the pixels go, so a damaged file fails the
    // pixel comparison instead of passing with half-filled data.
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) picture.pixels.clear();
    return picture;
}

// Every frame's levels as the container stores them, repeats included.
std::vector<Levels> frames_of(const Bytes& file) {
    const Container c = read_container(file);
    std::vector<Levels> news;
    // A PICS stream that the decoder here rejects makes value() throw, which ends the test as a
    // failure.
    for (const Bytes& data : c.data) news.push_back(c.magic == "BETA" ? beta_levels(data) : pics_levels(data).value());
    std::vector<Levels> frames;
    // Counts the new frames used so far, apart from the position in the size table, because
    // repeats take an entry but no data. With three new entries and then 0x8001, the last frame is
    // a copy of frames[1]. A repeat has to point at a frame already in the list.
    std::size_t next = 0;
    for (std::uint16_t size : c.sizes) {
        if ((size & duplicate_flag) != 0) {
            frames.push_back(frames[size & 0x7FFF]);
        } else {
            frames.push_back(news[next++]);
        }
    }
    return frames;
}

// Ten frames a row, 2 pixels between neighbours and none around the edge. Twelve frames give 10 *
// 128 + 9 * 2 = 1298 by 2 * 88 + 2 = 178. It needs at least one frame.
std::vector<std::uint8_t> expected_sheet(const std::vector<Levels>& frames, int& width, int& height) {
    const int count = static_cast<int>(frames.size());
    const int columns = std::min(count, 10);
    const int rows = (count + 9) / 10;
    width = columns * 128 + (columns - 1) * 2;
    height = rows * 88 + (rows - 1) * 2;
    // Everything starts as grey 128, and the frames are drawn over it, so the gaps and the unused
    // places of the last row keep that value.
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(width * height), 128);
    for (int k = 0; k < count; ++k) {
        const std::vector<std::uint8_t> greys = greys_of(frames[static_cast<std::size_t>(k)]);
        for (int y = 0; y < 88; ++y) {
            for (int x = 0; x < 128; ++x) {
                // A place is 130 by 90 pixels, the frame and its gap. Frame index 12 goes to row
                // 1, column 2, so its upper left corner is at x = 260, y = 90.
                sheet[static_cast<std::size_t>((k / 10 * 90 + y) * width + k % 10 * 130 + x)] = greys[static_cast<std::size_t>(y * 128 + x)];
            }
        }
    }
    return sheet;
}

struct Gif {
    int images = 0;
    bool loops_forever = false;
    std::vector<int> delays;
    std::vector<std::vector<std::uint8_t>> greys;  // each image through the colour map
};

// Read by giflib, and also strictly, which must give every image the same
// pixels.
Gif read_gif(const fs::path& path) {
    Gif gif;
    const StrictGif strict = read_gif_strictly(read_file(path));
    EXPECT_EQ(strict.error, "") << path;
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.string().c_str(), &error);
    // The empty result has no images, so the callers' checks on the number of images or delays
    // fail.
    if (file == nullptr) return gif;
    if (DGifSlurp(file) == GIF_OK) {
        gif.images = file->ImageCount;
        EXPECT_EQ(strict.images.size(), static_cast<std::size_t>(file->ImageCount)) << path;
        for (int i = 0; i < file->ImageCount; ++i) {
            const SavedImage& image = file->SavedImages[i];
            // An image's own colour map takes precedence over the one for the whole file.
            const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : file->SColorMap;
            std::vector<std::uint8_t> greys;
            const int pixels = image.ImageDesc.Width * image.ImageDesc.Height;
            // The two decoders may disagree on the number of images, and a failed EXPECT does not
            // stop the loop.
            if (static_cast<std::size_t>(i) < strict.images.size()) {
                EXPECT_EQ(strict.images[static_cast<std::size_t>(i)].indices,
                          std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + pixels))
                    << path << ", image " << i;
            }
            for (int p = 0; p < pixels; ++p) {
                const GifColorType colour = map->Colors[image.RasterBits[p]];
                // A colour that is not grey is recorded as 1, a value greys_of does not produce
                // for any level from 0 to 12, so it fails the comparison.
                greys.push_back(colour.Red == colour.Green && colour.Green == colour.Blue ? colour.Red : 1);
            }
            gif.greys.push_back(greys);
            GraphicsControlBlock control{};
            // An image without a delay of its own gets -1, which no expected list contains.
            gif.delays.push_back(DGifSavedExtensionToGCB(file, i, &control) == GIF_OK ? control.DelayTime : -1);
            // The loop count is in the block after the one with the name, so the search ends one
            // block early to keep e + 1 within the list.
            for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
                const ExtensionBlock& block = image.ExtensionBlocks[e];
                if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                    std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
                    const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
                    // A first byte of 1 marks the loop count, which follows in two bytes. Zero
                    // means playing without end.
                    gif.loops_forever = data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
                }
            }
        }
    }
    DGifCloseFile(file, &error);
    return gif;
}

TEST(ContainerUnpack, WritesEveryFrameTheSheetAndTheAnimation) {
    const Saved& s = saved_containers();
    struct Case {
        const char* container;
        std::vector<std::string> fps;
        std::vector<int> delays;
    };
    // f.pics has the speed 30, f.beta 7.
    const Case cases[] = {{"f.pics", {}, {3, 4, 3, 3}},
                          {"f.beta", {"--fps", "3"}, {33, 34, 33, 33}},
                          {"f.pics", {"--fps", "50"}, {2, 2, 2, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        ScratchDir dir;
        write_file(dir / "f.pics", s.pics);
        write_file(dir / "f.beta", s.beta);
        fs::create_directories(dir / "out");
        // The directory already holds a file with a name the tool will write and one with a
        // foreign name. The first must be replaced by the real frame, the second left as it is.
        write_file(dir / "out/frame001.png", picture_test::png_file(1, 8, picture_test::png_grey, {{0x80}}));
        write_file(dir / "out/keep.txt", text("mine"));
        std::vector<std::string> arguments = {"--unpack", c.container, "out"};
        arguments.insert(arguments.end(), c.fps.begin(), c.fps.end());
        const ToolRun run = run_tool(dir.path(), arguments);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        // The expected levels come from this code's own reading of the container, not from
        // anything the tool printed or wrote.
        const std::vector<Levels> frames = frames_of(read_file(dir / c.container));
        ASSERT_EQ(frames.size(), 4u);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const Picture png = read_png(dir / "out" / ("frame" + frame_number(static_cast<int>(k + 1)) + ".png"));
            EXPECT_TRUE(png.grey);
            ASSERT_EQ(png.width, 128);
            ASSERT_EQ(png.height, 88);
            EXPECT_EQ(png.pixels, greys_of(frames[k])) << "frame " << k + 1;
        }
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> sheet = expected_sheet(frames, width, height);
        const Picture png = read_png(dir / "out/sheet.png");
        EXPECT_EQ(png.width, width);
        EXPECT_EQ(png.height, height);
        EXPECT_EQ(png.pixels, sheet);
        const Gif gif = read_gif(dir / "out/animation.gif");
        ASSERT_EQ(gif.images, 4);
        EXPECT_TRUE(gif.loops_forever);
        EXPECT_EQ(gif.delays, c.delays);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(gif.greys[static_cast<std::size_t>(k)], greys_of(frames[static_cast<std::size_t>(k)])) << k;
        }
        EXPECT_EQ(read_file(dir / "out/keep.txt"), text("mine"));
        EXPECT_EQ(list_files(dir / "out"), (std::vector<std::string>{"animation.gif", "frame001.png", "frame002.png",
                                                                     "frame003.png", "frame004.png", "keep.txt",
                                                                     "sheet.png"}));
    }
}

// Frame k ends at round(100 k / fps) hundredths, halves upwards.
std::vector<int> delays_at(int fps, int frames) {
    std::vector<int> delays;
    for (int k = 1; k <= frames; ++k) {
        // Differences of rounded ends do not let the rounding errors add up. At 7 frames a second
        // the ends are 14, 29, 43, 57, 71, 86 and 100, so seven frames last exactly one second
        // with delays of 14 and 15.
        delays.push_back(static_cast<int>(std::lround(100.0 * k / fps) - std::lround(100.0 * (k - 1) / fps)));
    }
    return delays;
}

TEST(ContainerUnpack, PlaysTheAnimationAtTheContainersSpeed) {
    struct Case {
        std::uint32_t speed;
        std::vector<std::string> fps;
        int played;  // frames a second
        std::vector<int> first_delays;
    };
    // Without --fps the container's speed is brought into the range 1 to 50: 0 plays at 1, and 120
    // and 1000 play at 50. A given --fps takes its place altogether.
    const Case cases[] = {
        {1, {}, 1, {100, 100}},
        {7, {}, 7, {14, 15, 14, 14, 14, 15, 14, 14}},
        {24, {}, 24, {4, 4, 5, 4, 4, 4, 4}},
        {30, {}, 30, {3, 4, 3, 3, 4, 3, 3}},
        {50, {}, 50, {2, 2, 2}},
        {120, {}, 50, {2, 2, 2}},
        {0, {}, 1, {100}},
        {1000, {}, 50, {2}},
        {120, {"--fps", "7"}, 7, {14, 15, 14}},
        {1, {"--fps", "30"}, 30, {3, 4, 3}},
    };
    constexpr int frames = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + (c.fps.empty() ? "" : " --fps " + c.fps[1]));
        ScratchDir dir;
        // All 30 frames show the same picture, so only the timing can differ between the cases.
        write_file(dir / "f.pics", one_frame_pics(uniform_pics_stream(), c.speed, frames));
        std::vector<std::string> arguments = {"--unpack", "f.pics", "out"};
        arguments.insert(arguments.end(), c.fps.begin(), c.fps.end());
        const ToolRun run = run_tool(dir.path(), arguments);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(run.output, "out: 30 frames, sheet.png and animation.gif at " + std::to_string(c.played) +
                                  " frames a second\r\n");
        const std::vector<int> delays = read_gif(dir / "out/animation.gif").delays;
        ASSERT_EQ(delays.size(), static_cast<std::size_t>(frames));
        // The beginning is compared with numbers written out by hand, the whole list then with
        // delays_at, so the formula is checked as well as the tool.
        EXPECT_EQ(std::vector<int>(delays.begin(), delays.begin() + static_cast<std::ptrdiff_t>(c.first_delays.size())),
                  c.first_delays);
        EXPECT_EQ(delays, delays_at(c.played, frames));
    }
}

TEST(ContainerUnpack, LaysOutALongSheetTenFramesARow) {
    ScratchDir dir;
    write_file(dir / "a.bmp", picture_test::bmp24(128, 88, stripes));
    write_file(dir / "b.bmp", picture_test::bmp24(128, 88, rings));
    std::string script;
    // 23 frames need three rows, the last with 3 frames and 7 unused places.
    for (int i = 0; i < 23; ++i) script += i % 3 == 0 ? "b.bmp\n" : "a.bmp\n";
    write_file(dir / "s.txt", script + "#save f.beta 30 beta\n");
    ASSERT_EQ(run_tool(dir.path(), {"s.txt"}).exit_status, 0);
    ASSERT_EQ(run_tool(dir.path(), {"--unpack", "f.beta", "new/out"}).exit_status, 255);  // only DIR itself is made
    ASSERT_EQ(run_tool(dir.path(), {"--unpack", "f.beta", "out"}).exit_status, 0);
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> sheet = expected_sheet(frames_of(read_file(dir / "f.beta")), width, height);
    // 10 * 128 + 9 * 2 = 1298 and 3 * 88 + 2 * 2 = 268. These are checked against plain numbers
    // because expected_sheet derives both sizes itself.
    EXPECT_EQ(width, 1298);
    EXPECT_EQ(height, 268);
    const Picture png = read_png(dir / "out/sheet.png");
    EXPECT_EQ(png.pixels, sheet);
    EXPECT_EQ(read_gif(dir / "out/animation.gif").images, 23);
}
#else
// Keeps the test's name in builds without the decoders, where it is listed as skipped instead of
// vanishing.
TEST(ContainerUnpack, WritesEveryFrameTheSheetAndTheAnimation) {
    GTEST_SKIP() << "libpng and giflib, the independent decoders, are not in this build";
}
#endif

// pixels, rows of width, each drawn as a square of scale x scale.
std::vector<std::uint8_t> enlarged(const std::vector<std::uint8_t>& pixels, int width, int scale) {
    // The height follows from the number of pixels, which must be a multiple of the width.
    const int height = static_cast<int>(pixels.size()) / width;
    std::vector<std::uint8_t> large;
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            // Whole-number division sends each square of the large picture back to one pixel: at
            // scale 3 the place x = 4, y = 7 takes the pixel at x = 1, y = 2.
            large.push_back(pixels[static_cast<std::size_t>(y / scale * width + x / scale)]);
        }
    }
    return large;
}

// The sheet, gaps and all, and the animation drawn N times as large, every
// pixel an N x N square of what it is at the frames' own size; the frames
// stay as they are.
TEST(ContainerUnpack, ScalesTheSheetAndTheAnimation) {
    ScratchDir dir;
    write_file(dir / "a.bmp", picture_test::bmp24(128, 88, stripes));
    write_file(dir / "b.bmp", picture_test::bmp24(200, 150, rings));
    write_file(dir / "c.bmp", picture_test::bmp24(64, 44, wedge));
    // Twelve frames: two rows of the sheet, the second with unused places.
    std::string script;
    for (int i = 0; i < 12; ++i) script += std::string(1, static_cast<char>('a' + i % 3)) + ".bmp\n";
    write_file(dir / "s.txt", script + "#save f.pics 30 pics\n");
    ASSERT_EQ(run_tool(dir.path(), {"s.txt"}).exit_status, 0);
    // The run without --scale is the measure for all that follow.
    ASSERT_EQ(run_tool(dir.path(), {"--unpack", "f.pics", "own"}).exit_status, 0);
    const Bytes own_gif = read_file(dir / "own/animation.gif");
    const StrictGif own_strict = read_gif_strictly(own_gif);
    ASSERT_EQ(own_strict.images.size(), 12u);
    struct Case {
        std::vector<std::string> arguments;
        int scale;  // 0 when the command line is refused
    };
    // Scales 1 and 8 are the ends of the range, and 0 and 9 lie just outside. "2x" shows that a
    // number with something behind it is refused. The third case puts the option before the file's
    // name and repeats the container's own speed, so its delays equal those of the plain run.
    const Case cases[] = {
        {{"--unpack", "f.pics", "out", "--scale", "1"}, 1},
        {{"--unpack", "f.pics", "out", "--scale", "2"}, 2},
        {{"--unpack", "--scale", "3", "f.pics", "out", "--fps", "30"}, 3},
        {{"--unpack", "f.pics", "out", "--scale", "8"}, 8},
        {{"--unpack", "f.pics", "out", "--scale", "0"}, 0},
        {{"--unpack", "f.pics", "out", "--scale", "9"}, 0},
        {{"--unpack", "f.pics", "out", "--scale", "x"}, 0},
        {{"--unpack", "f.pics", "out", "--scale", "2x"}, 0},
        {{"--unpack", "f.pics", "out", "--scale", "-2"}, 0},
        {{"--unpack", "f.pics", "out", "--scale"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 1] + " " + c.arguments[c.arguments.size() - 2]);
        // Clears away the previous case's directory, so that after a refused command line its
        // absence shows that nothing was made.
        fs::remove_all(dir / "out");
        const ToolRun run = run_tool(dir.path(), c.arguments);
        if (c.scale == 0) {
            EXPECT_EQ(run.exit_status, 255);
            const std::string usage =
                "usage: cgreel --info FILE\r\n       cgreel --unpack FILE DIR [--fps N] [--scale N]\r\n";
            EXPECT_EQ(run.output.rfind(usage, 0), 0u) << run.output;
            EXPECT_FALSE(fs::exists(dir / "out"));
            continue;
        }
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(run.output, "out: 12 frames, sheet.png and animation.gif at 30 frames a second\r\n");
        for (int k = 1; k <= 12; ++k) {
            const std::string frame = "frame" + frame_number(k) + ".png";
            // Compared byte for byte, as the scale must not reach the single frames.
            EXPECT_EQ(read_file(dir / "out" / frame), read_file(dir / "own" / frame)) << frame;
        }
        const Bytes sheet = read_file(dir / "out/sheet.png");
        ASSERT_GT(sheet.size(), 24u);
        // The gaps grow with the frames: at scale 8 the sheet is 10384 by 1424 pixels.
        EXPECT_EQ(be32_at(sheet, 16), 1298u * static_cast<std::uint32_t>(c.scale));
        EXPECT_EQ(be32_at(sheet, 20), 178u * static_cast<std::uint32_t>(c.scale));
        const Bytes gif = read_file(dir / "out/animation.gif");
        const StrictGif strict = read_gif_strictly(gif);
        EXPECT_EQ(strict.error, "");
        EXPECT_EQ(strict.width, 128 * c.scale);
        EXPECT_EQ(strict.height, 88 * c.scale);
        ASSERT_EQ(strict.images.size(), 12u);
        for (std::size_t k = 0; k < 12; ++k) {
            EXPECT_EQ(strict.images[k].width, 128 * c.scale);
            EXPECT_EQ(strict.images[k].height, 88 * c.scale);
            EXPECT_EQ(strict.images[k].delay, own_strict.images[k].delay);
            // Palette indices are compared rather than colours, so the scaled animation must also
            // number its colours as the plain one does.
            EXPECT_TRUE(strict.images[k].indices == enlarged(own_strict.images[k].indices, 128, c.scale))
                << "image " << k;
        }
        if (c.scale == 1) {
            // Scale 1 must be the same as no scale at all, down to the last byte.
            EXPECT_EQ(gif, own_gif);
            EXPECT_EQ(sheet, read_file(dir / "own/sheet.png"));
        }
#if defined(CGREEL_HAVE_DECODERS)
        // With the decoders in the build, the same enlargement is checked again on the real grey
        // values, including the sheet, whose pixels are not read otherwise.
        const Picture own_sheet = read_png(dir / "own/sheet.png");
        const Picture png = read_png(dir / "out/sheet.png");
        EXPECT_EQ(png.width, own_sheet.width * c.scale);
        EXPECT_EQ(png.height, own_sheet.height * c.scale);
        EXPECT_TRUE(png.pixels == enlarged(own_sheet.pixels, own_sheet.width, c.scale));
        const Gif own_decoded = read_gif(dir / "own/animation.gif");
        const Gif decoded = read_gif(dir / "out/animation.gif");
        ASSERT_EQ(decoded.images, 12);
        for (std::size_t k = 0; k < 12; ++k) {
            EXPECT_TRUE(decoded.greys[k] == enlarged(own_decoded.greys[k], 128, c.scale)) << "image " << k;
        }
#endif
    }
}

}  // namespace
}  // namespace cgreel::testing
