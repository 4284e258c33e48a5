// Whole runs through the real binary: picture lines, previews, containers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "container/pics_codec.hpp"
#include <memory>

#include "picture/pipeline.hpp"
#include "test_support.hpp"

namespace cgreel::testing {
namespace {

using namespace shown;


std::uint32_t grey140(int, int) { return 0x8c8c8c; }
std::uint32_t white(int, int) { return 0xffffff; }
// Multiplying by 0x010101 copies one value into all three colour bytes, so the picture is grey: x
// = 10, y = 3 gives 16 and 0x101010. The remainder keeps the value within one byte; x = 199, y =
// 119 gives 437, which wraps to 181.
std::uint32_t diagonal(int x, int y) { return static_cast<std::uint32_t>((x + 2 * y) % 256) * 0x010101; }
std::uint32_t rings(int x, int y) {
    // A squared distance from (100, 60), so it can't be negative and the remainder below stays
    // within a byte. At (0, 0) it is (10000 + 3600) / 40 = 340, which wraps to 84.
    int d = ((x - 100) * (x - 100) + (y - 60) * (y - 60)) / 40;
    return static_cast<std::uint32_t>(d % 256) << 16 | static_cast<std::uint32_t>(x % 256) << 8 |
           static_cast<std::uint32_t>(y % 256);
}

// Low byte first: 0x00 0x16 reads as 0x1600, or 5632. Both bytes must lie inside the vector, as
// the index is used directly.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
// The halves come back from le16 as unsigned values, so moving the upper one up 16 bits can't run
// into a sign bit.
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// The frame the tool makes of a picture under the start values.
LevelFrame convert_in_process(const std::filesystem::path& path) {
    // These positional values must match the settings a script starts with; otherwise the frames
    // compared with the tool's containers would differ for a reason unrelated to the containers.
    ConversionSettings settings = {"", "", 1, 1, 0, 1.0F, 0.0F, 0.0F};
    LevelFrame frame{};
    // Made on the first call and used again by the later ones, so this helper must not run on two
    // threads at once.
    static const auto work = std::make_unique<picture::PictureWork>();
    // A refusal is recorded as a failure without stopping here, so the caller still receives a
    // frame and the test carries on.
    EXPECT_EQ(picture::convert_picture(*work, settings, path.string().c_str(), frame), picture::BmpRefusal::none);
    return frame;
}

struct Container {
    std::string magic;
    std::uint32_t speed = 0;
    // The raw words of the size table. With bit 0x8000 clear a word is the byte length of a
    // frame's data; with it set the frame is a duplicate, and the low bits give the earlier frame
    // counted from 0, so 0x8001 repeats the second.
    std::vector<std::uint32_t> sizes;
    std::vector<LevelFrame> frames;  // the decoded data of each new frame, in order
    // Starts true and is only ever lowered, so one failed check anywhere in the file is enough to
    // leave it false.
    bool sound = true;
};

// Reads the layout back: four bytes of magic, a 32-bit speed, a 16-bit count, six zero bytes, one
// 16-bit size per frame, then the data of the new frames back to back. The header and table must
// be present in full, since they are indexed without a length check.
Container read_container(const Bytes& file) {
    Container c;
    c.magic.assign(file.begin(), file.begin() + 4);
    c.speed = le32(file, 4);
    std::uint32_t count = le16(file, 8);
    for (int i = 10; i < 16; ++i) c.sound = c.sound && file[i] == 0;
    // The data starts right after the table: with three frames that is 16 + 6 = 22.
    std::size_t position = 16 + 2 * count;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t size = le16(file, 16 + 2 * k);
        c.sizes.push_back(size);
        // A duplicate has no data of its own, so the position stays put and nothing is added to
        // frames. From here on, indexes into frames and sizes can differ.
        if (size & 0x8000) continue;
        LevelFrame frame{};
        if (c.magic == "BETA") {
            for (int i = 0; i < frame_pixels; ++i) {
                // Eight pixels share four bytes: the first four pixels take the high halves and
                // the next four the low halves of the same bytes. Pixel 13 is in group 1 at place
                // 5, so it is the low half of byte 4 + 1 = 5.
                std::uint8_t byte = file[position + i / 8 * 4 + i % 4];
                frame.levels[i] = static_cast<std::uint8_t>(i % 8 < 4 ? byte >> 4 : byte & 15);
            }
        } else {
            std::int32_t used = 0;
            // The decoder must succeed and also use exactly the length the table gives. Once sound
            // is false, the chain stops before decoding, and later pics frames are added still
            // zeroed.
            c.sound = c.sound && container::decode_pics_frame(file.data() + position,
                                                              static_cast<std::int32_t>(size), frame, used) &&
                      used == static_cast<std::int32_t>(size);
        }
        c.frames.push_back(frame);
        // Moves by the table's size rather than by what the decoder used, so a bad frame doesn't
        // shift the start of the next.
        position += size;
    }
    // Catches bytes left over after the last frame as well as data that ends too early.
    c.sound = c.sound && position == file.size();
    return c;
}

bool same_frame(const LevelFrame& a, const LevelFrame& b) {
    return std::memcmp(a.levels, b.levels, sizeof a.levels) == 0;
}

// The script reaches the same two pictures through several spellings and saves midway. Frames pile
// up across saves: the first container holds three, the later two hold those same three plus two
// more.
TEST(WholeJob, ConvertsNewAndDuplicateFramesIntoBothFormats) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "out");
    write_file(dir / "src" / "a.bmp", make_bmp24(200, 120, diagonal));
    write_file(dir / "src" / "b.bmp", make_bmp24(200, 120, rings));
    ToolRun run = run_script_text(dir,
                                  "#dir src\n"
                                  "#dirout out\n"
                                  "a.bmp a_prev.bmp\n"
                                  "b.bmp\n"
                                  "a.bmp ignored.bmp\n"
                                  "#save first.pics 30 pics\n"
                                  "#dir\n"
                                  "src\\b.bmp b_prev.bmp third word\n"
                                  "#dir .\\src\n"
                                  "b.bmp b_prev.bmp\n"
                                  "#save second.beta 120 beta\n"
                                  "#save second.pics 1 pics\n");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // Converted here without going through a container, so the comparisons below test how frames
    // are stored and read back.
    const LevelFrame a = convert_in_process(dir / "src" / "a.bmp");
    const LevelFrame b = convert_in_process(dir / "src" / "b.bmp");

    Container first = read_container(read_file(dir / "first.pics"));
    EXPECT_TRUE(first.sound);
    EXPECT_EQ(first.magic, "PICS");
    EXPECT_EQ(first.speed, 30u);
    // An ASSERT, because the next line indexes the table and must not run on a shorter one.
    ASSERT_EQ(first.sizes.size(), 3u);
    EXPECT_EQ(first.sizes[2], 0x8000u);
    ASSERT_EQ(first.frames.size(), 2u);
    EXPECT_TRUE(same_frame(first.frames[0], a));
    EXPECT_TRUE(same_frame(first.frames[1], b));

    // After "#dir" the line src\b.bmp joins to the path of frame 1 again;
    // .\src\b.bmp is another spelling of the same file and a new frame.
    for (const char* name : {"second.beta", "second.pics"}) {
        SCOPED_TRACE(name);
        Container second = read_container(read_file(dir / name));
        EXPECT_TRUE(second.sound);
        EXPECT_EQ(second.sizes.size(), 5u);
        EXPECT_EQ(second.sizes[2], 0x8000u);
        EXPECT_EQ(second.sizes[3], 0x8001u);
        ASSERT_EQ(second.frames.size(), 3u);
        // The third new frame has the same levels as the second, which shows that duplicates are
        // found by path text and not by picture content.
        EXPECT_TRUE(same_frame(second.frames[2], b));
    }
    EXPECT_EQ(read_container(read_file(dir / "second.beta")).sizes[4], 5632u);

    // A line with no second word still tries a preview, at the bare prefix out\, and the run goes
    // on after that open error. Duplicate lines show no preview at all, even when they name one.
    const std::string expected_output =
        "convert src\\a.bmp: output out\\a_prev.bmp: ready\r\n"
        "convert src\\b.bmp: output out\\\r\n\r\nout\\\r\n : file open error.\r\n\r\n: ready\r\n"
        "convert src\\a.bmp: ready\r\n"
        "save file:first.pics\r\nspeed = 30\r\nformat= pics\r\n"
        "No.001:press_size = " + std::to_string(first.sizes[0]) + "\r\n"
        "No.002:press_size = " + std::to_string(first.sizes[1]) + "\r\n"
        "convert src\\b.bmp: ready\r\n"
        "convert .\\src\\b.bmp: output out\\b_prev.bmp: ready\r\n"
        "save file:second.beta\r\nspeed = 120\r\nformat= beta\r\n"
        "save file:second.pics\r\nspeed = 1\r\nformat= pics\r\n";
    // Cuts the output just before the packed sizes of second.pics, which are not spelled out here.
    // The search begins at that file's name, so the size lines of first.pics are still compared.
    EXPECT_EQ(run.output.substr(0, run.output.find("No.001", run.output.find("second.pics"))),
              expected_output);
    // ignored.bmp must be missing, as its line was a duplicate. pausebat.bat is expected even
    // though the run succeeded.
    EXPECT_EQ(list_files(dir.path()),
              (std::vector<std::string>{"first.pics", "out/a_prev.bmp", "out/b_prev.bmp", "pausebat.bat",
                                        "script.txt", "second.beta", "second.pics", "src/a.bmp", "src/b.bmp"}));
    EXPECT_EQ(read_file(dir / "out" / "a_prev.bmp").size(), 33846u);
}

// Flat pictures with adjustment and mesh turned off give one level throughout, 5 for the grey and
// 0 for the white, so whole files can be written out by hand.
TEST(WholeJob, WritesTheSmallContainersByteForByte) {
    ScratchDir dir;
    write_file(dir / "level5.bmp", make_bmp24(64, 44, grey140));
    write_file(dir / "level0.bmp", make_bmp24(64, 44, white));
    ToolRun run = run_script_text(dir,
                                  "#save empty.bin 30 pics\n"
                                  "#adjust_off\n#mesh_off\n"
                                  "level5.bmp\nlevel0.bmp\nlevel5.bmp\n"
                                  "#save anim.bin 30 pics\n"
                                  "#save anim.beta 30 beta\n");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // Saving before any picture is no error: the file is the 16-byte header alone, with a count of
    // 0.
    EXPECT_EQ(read_file(dir / "empty.bin"), Bytes({0x50, 0x49, 0x43, 0x53, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read_file(dir / "anim.bin"),
              Bytes({0x50, 0x49, 0x43, 0x53, 0x1E, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x04, 0x00, 0x00,
                     0x80, 0x0A, 0x00, 0x34, 0x80, 0x00, 0x00, 0x34, 0x80}));
    Bytes beta = read_file(dir / "anim.beta");
    Bytes expected = {0x42, 0x45, 0x54, 0x41, 0x1E, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x16, 0x00, 0x16, 0x00, 0x80};
    // Two pixels of level 5 pack into 0x55, and 5632 such bytes make one frame. The third frame
    // adds no bytes, only its 0x8000 in the table.
    expected.insert(expected.end(), 5632, 0x55);
    expected.insert(expected.end(), 5632, 0x00);
    EXPECT_EQ(beta, expected);
    EXPECT_NE(run.output.find("No.001:press_size = 4\r\nNo.002:press_size = 4\r\n"), std::string::npos);
}

TEST(WholeJob, OpensBackslashPathsOfEveryKind) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "in" / "deep");
    std::filesystem::create_directories(dir / "out");
    write_file(dir / "in" / "deep" / "a.bmp", make_bmp24(16, 11, diagonal));
    // Backslashes appear in the input folder, the output folder joined to a preview name, and the
    // save name; the checks below look for the files under the system's own separators.
    ToolRun run = run_script_text(dir, "#dir in\\deep\n#dirout out\na.bmp p.bmp\n#save out\\c.pics 30 pics\n");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // The same size as the preview of the 200 by 120 picture in the first test, although this
    // source is 16 by 11.
    EXPECT_EQ(read_file(dir / "out" / "p.bmp").size(), 33846u);
    EXPECT_TRUE(read_container(read_file(dir / "out" / "c.pics")).sound);
}

TEST(WholeJob, HoldsFiveHundredFramesAndNoMore) {
    ScratchDir dir;
    write_file(dir / "a.bmp", make_bmp24(16, 11, diagonal));
    std::string lines;
    // One picture repeated: the first line makes a new frame and the other 499 are duplicates,
    // which fill places up to the limit all the same.
    for (int i = 0; i < 500; ++i) lines += "a.bmp\n";
    ToolRun full = run_script_text(dir, lines + "#save all.beta 30 beta\n");
    EXPECT_EQ(full.exit_status, 0);
    Container all = read_container(read_file(dir / "all.beta"));
    EXPECT_TRUE(all.sound);
    ASSERT_EQ(all.sizes.size(), 500u);
    EXPECT_EQ(all.sizes[499], 0x8000u);

    // b.bmp doesn't exist, so a check made after opening it would give a different message. The
    // full list has to be noticed first, before the name is even printed.
    ToolRun over = run_script_text(dir, lines + "b.bmp\n#save over.beta 30 beta\n");
    EXPECT_EQ(over.exit_status, 255);
    EXPECT_EQ(over.output.substr(over.output.size() - report(too_many_frames, 0).size()),
              report(too_many_frames, 0));
    EXPECT_EQ(over.output.find("b.bmp"), std::string::npos);
    // The failure ends the run, so the #save on the next line is not carried out.
    EXPECT_FALSE(std::filesystem::exists(dir / "over.beta"));
}

TEST(WholeJob, ReportsLineFailuresAsTheUserSeesThem) {
    const std::string long_word(100, 'w');
    const std::string word99(99, 'w');
    struct Case {
        const char* name;
        std::string script;
        std::string output;
        int status;  // 1: the output only begins with the text shown
    };
    const std::vector<Case> cases = {
        {"missing picture", "; pictures\n\nmissing.bmp prev.bmp\n#save x.pics 30 pics\n",
         "convert missing.bmp: output prev.bmp" "missing.bmp\r\n : file open error.\r\n" + report(bmp_unreadable, 3),
         255},
        {"preview cannot be created", "a.bmp nodir\\p.bmp\n",
         "convert a.bmp: output nodir\\p.bmp\r\n\r\nnodir\\p.bmp\r\n : file open error.\r\n\r\n: ready\r\n", 0},
        {"preview is the output prefix", "#dirout sub\na.bmp\n",
         "convert a.bmp: output sub\\\r\n\r\nsub\\\r\n : file open error.\r\n\r\n: ready\r\n", 0},
        {"container cannot be created", "a.bmp\n#save nodir\\x.pics 30 pics\n#area 0\n",
         "convert a.bmp: ready\r\nsave file:nodir\\x.pics\r\nspeed = 30\r\nformat= pics\r\n"
         "No.001:press_size = ", 1},
        {"container onto a full disk", "#save /dev/full 30 beta\n",
         "save file:/dev/full\r\nspeed = 30\r\nformat= beta\r\nfile write error.\r\n\r\n : line No.0\r\n", 255},
        {"container into a directory", "#save . 30 beta\n",
         "save file:.\r\nspeed = 30\r\nformat= beta\r\nfile open error.\r\n\r\n : line No.0\r\n", 255},
        {"first word too long", "\n" + long_word + "\n", report(path_too_long, 2), 255},
        {"second word too long", "a.bmp " + long_word + "\n", report(path_too_long, 1), 255},
        {"joined input path too long", "#dir d\n" + word99 + "\n", report(path_too_long, 2), 255},
        {"joined preview path too long", "#dirout d\na.bmp " + word99 + "\n", report(path_too_long, 2), 255},
        {"save name too long", "#save " + long_word + " 30 pics\n", report(path_too_long, 0), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files of one from changing the result of the next.
        ScratchDir dir;
        std::filesystem::create_directory(dir / "sub");
        write_file(dir / "a.bmp", make_bmp24(32, 22, diagonal));
        ToolRun run = run_script_text(dir, c.script);
        if (c.status != 1) {
            EXPECT_EQ(run.output, c.output);
            EXPECT_EQ(run.exit_status, c.status);
        } else {
            // The packed size after the prefix isn't fixed here, so the rest is checked by
            // searching. The prefix holds no error text, which means the open error comes after
            // the size line.
            EXPECT_EQ(run.output.rfind(c.output, 0), 0u) << run.output;
            EXPECT_NE(run.output.find("\r\nfile open error.\r\n\r\n : line No.0\r\n"), std::string::npos);
            EXPECT_EQ(run.exit_status, 255);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "prev.bmp"));
        EXPECT_FALSE(std::filesystem::exists(dir / "x.pics"));
    }
}

TEST(WholeJob, RefusesSpeedsAndFormatWords) {
    struct Case {
        const char* line;
        const char* shown_speed;
        const char* shown_format;
        const std::string* message;  // null when accepted
    };
    // Speeds 1 and 120 are the accepted ends, and a missing speed counts as 0. The speed is judged
    // before the format, so "0 PICS" gets the speed message. Format words must match in full and
    // in case: bet, betamax and Beta are all refused.
    const Case cases[] = {
        {"#save a.bin 1 pics", "1", "pics", nullptr},     {"#save a.bin 120 beta", "120", "beta", nullptr},
        {"#save a.bin +30 beta", "30", "beta", nullptr},  {"#save a.bin 0 pics", "0", "pics", &speed_range},
        {"#save a.bin 121 pics", "121", "pics", &speed_range},
        {"#save a.bin -5 pics", "-5", "pics", &speed_range},
        {"#save a.bin", "0", "", &speed_range},           {"#save a.bin 0 PICS", "0", "PICS", &speed_range},
        {"#save a.bin 30 Beta", "30", "Beta", &format_word},
        {"#save a.bin 30 PICS", "30", "PICS", &format_word},
        {"#save a.bin 30 bet", "30", "bet", &format_word},
        {"#save a.bin 30 pi", "30", "pi", &format_word},
        {"#save a.bin 30 betamax", "30", "betamax", &format_word},
        {"#save a.bin 30", "30", "", &format_word},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScratchDir dir;
        ToolRun run = run_script_text(dir, std::string(c.line) + "\n");
        // Both values are printed before they are judged, so these lines appear for refused
        // commands too.
        std::string lines = std::string("save file:a.bin\r\nspeed = ") + c.shown_speed + "\r\nformat= " +
                            c.shown_format + "\r\n";
        EXPECT_EQ(run.output, c.message ? lines + report(*c.message, 0) : lines);
        // A refused command must not leave even an empty file behind.
        EXPECT_EQ(std::filesystem::exists(dir / "a.bin"), c.message == nullptr);
    }
}

}  // namespace
}  // namespace cgreel::testing
