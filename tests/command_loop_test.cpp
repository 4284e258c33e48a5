#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "script/command_loop.hpp"
#include "script/script_parser.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

// One run context for every test, as large as the program's own.
Run& run() {
    // The lambda runs once, at the first call, and the context then lives on the heap until the
    // process ends. Whatever one script leaves in the settings is still there when the next one
    // starts. Its console writes to the same stdout that run_text captures.
    static const auto context = [] {
        auto made = std::make_unique<Run>();
        made->console = platform::Console{stdout, platform::TextEncoding::cp932, nullptr};
        made->files = platform::system_files();
        return made;
    }();
    return *context;
}

ScriptResult last_result;

// Runs text as a whole script from the start values; returns what it printed.
std::string run_text(const std::string& text) {
    EXPECT_TRUE(load_script_bytes(run().text, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ::testing::internal::CaptureStdout();
    start_run(run());
    last_result = run_text(run());
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

bool ran_to_the_end() { return last_result.status == ScriptStatus::ok; }

bool refused_with(ScriptStatus status) { return last_result.status == status && last_result.line_number == 0; }

cgreel::picture::ConversionSettings& conversion_settings() { return run().settings; }

struct NumberCase {
    const char* script;
    float cgreel::picture::ConversionSettings::*field;
    float value;  // the stored single-precision value, when accepted
    bool accepted;
};

// Frames are coded as PICS as they are made only for a script with a #save
// line that names the format: a word "pics" elsewhere is no reason to.
TEST(CommandLoop, CodesPicsOnlyForAScriptThatSavesPics) {
    struct Case {
        const char* script;
        bool codes_pics;
    };
    const Case cases[] = {
        {"#save a.pics 30 pics\n", true},
        {"#save a.beta 30 beta\n#save b.bin 30 pics\n", true},
        {"#mesh_off\n#saves b 15 pics", true},
        {"#save a.pics 30 beta\n", false},
        {"; pics\n// #save a 30 pics\n#save a.beta 30 beta\n", false},
        {"pics.bmp\n#save a.bin 30 beta\n", false},
        {"#dir pics\n", false},
    };
    for (const Case& c : cases) {
        run_text(c.script);
        EXPECT_EQ(run().pipeline.codes_pics, c.codes_pics) << c.script;
    }
}

TEST(SettingsCommands, StoreWindowValuesOrRefuseThem) {
    using S = cgreel::picture::ConversionSettings;
    const NumberCase cases[] = {
        {"#area 50\n", &S::area, 0.5F, true},
        {"#area=50\n", &S::area, 0.5F, true},
        {"#areas 50\n", &S::area, 0.5F, true},
        {"#area 50%\n", &S::area, 0.5F, true},
        {"#area 50 ; half\n", &S::area, 0.5F, true},
        {"#area 100\n", &S::area, 1.0F, true},
        {"#area 1\n", &S::area, 0.01F, true},
        {"#area 33\n", &S::area, static_cast<float>(0.33), true},
        {"#area:50\n", &S::area, 0, false},
        {"#area 0\n", &S::area, 0, false},
        {"#area 101\n", &S::area, 0, false},
        {"#area -5\n", &S::area, 0, false},
        {"#area\n", &S::area, 0, false},
        {"#area 4294967346\n", &S::area, 0, false},
        {"#xpos -50\n", &S::xpos, -0.5F, true},
        {"#xpos +50\n", &S::xpos, 0.5F, true},
        {"#xpos - 25\n", &S::xpos, -0.25F, true},
        {"#xpos 51\n", &S::xpos, 0, false},
        {"#xpos -51\n", &S::xpos, 0, false},
        {"#ypos 50\n", &S::ypos, 0.5F, true},
        {"#ypos 60\n", &S::ypos, 0, false},
        {"#ypos -99999999999999999999\n", &S::ypos, 0, false},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.script);
        run_text(c.script);
        if (c.accepted) {
            EXPECT_TRUE(ran_to_the_end());
            EXPECT_EQ(conversion_settings().*c.field, c.value);
        } else {
            ScriptStatus expected = c.field == &S::area ? ScriptStatus::area_range : ScriptStatus::offset_range;
            EXPECT_TRUE(refused_with(expected));
            EXPECT_EQ(conversion_settings().*c.field, c.field == &S::area ? 1.0F : 0.0F);
        }
    }
}

TEST(SettingsCommands, SetDirectoriesWithTheirSeparator) {
    struct Case {
        const char* script;
        const char* input_dir;
        const char* output_dir;
    };
    // A backslash is added unless the word already ends in one; a forward slash does not count.
    // The first word alone is taken, and #dir without a word clears the directory.
    const Case cases[] = {
        {"#dir pics\n", "pics\\", ""},
        {"#dir pics\\\n", "pics\\", ""},
        {"#dir pics/\n", "pics/\\", ""},
        {"#dir=src\n", "src\\", ""},
        {"#directory x\n", "x\\", ""},
        {"#dir pics\n#dir\n", "", ""},
        {"#dirout out\n", "", "out\\"},
        {"  #dirout out extra words\n", "", "out\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        run_text(c.script);
        EXPECT_TRUE(ran_to_the_end());
        EXPECT_STREQ(conversion_settings().input_dir, c.input_dir);
        EXPECT_STREQ(conversion_settings().output_dir, c.output_dir);
    }
}

TEST(SettingsCommands, RefuseADirectoryThatPassesNinetyNineCharacters) {
    // 98 characters plus the added separator make 99, the longest path accepted. 98 characters and
    // their own separator also make 99, as nothing is added, while 99 without one would need 100.
    const std::string fits(98, 'd');
    const std::string full_with_separator = std::string(98, 'd') + "\\";
    struct Case {
        std::string word;
        bool accepted;
    };
    const Case cases[] = {{fits, true},
                          {full_with_separator, true},
                          {std::string(99, 'd'), false},
                          {std::string(300, 'd'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.size());
        // Both directories first get a known value, so a refusal shows as "old\" left in place.
        run_text("#dir old\n#dirout old\n#dir " + c.word + "\n#dirout " + c.word + "\n");
        if (c.accepted) {
            EXPECT_TRUE(ran_to_the_end());
            EXPECT_EQ(std::string(conversion_settings().input_dir), fits + "\\");
        } else {
            EXPECT_TRUE(refused_with(ScriptStatus::path_too_long));
            EXPECT_STREQ(conversion_settings().input_dir, "old\\");
            EXPECT_STREQ(conversion_settings().output_dir, "old\\");  // no line after the error runs
        }
    }
}

TEST(SettingsCommands, SwitchesFollowTheKeywordTable) {
    // Keywords match as prefixes, so #area_loopX switches the area loop on and is not taken for
    // #area with a bad number.
    run_text("#mesh_off pics.bmp\n#adjust_off\n#area_loopX\n");
    EXPECT_EQ(conversion_settings().mesh, 0);
    EXPECT_EQ(conversion_settings().adjust, 0);
    EXPECT_EQ(conversion_settings().area_loop, 1);
    EXPECT_EQ(run().frames.frame_count, 0);  // pics.bmp is not converted

    run_text("#mesh_off\n#mesh_onion\n#adjust_off\n#adjust_on\n");
    EXPECT_EQ(conversion_settings().mesh, 1);
    EXPECT_EQ(conversion_settings().adjust, 1);
}

TEST(RunLoadedScript, StartsFromTheStartValues) {
    // Each field gets a value other than its start value, so one the run failed to reset would
    // show.
    std::strcpy(conversion_settings().input_dir, "stale\\");
    std::strcpy(conversion_settings().output_dir, "stale\\");
    conversion_settings().mesh = 0;
    conversion_settings().adjust = 0;
    conversion_settings().area_loop = 1;
    conversion_settings().area = 0.25F;
    conversion_settings().xpos = 0.25F;
    conversion_settings().ypos = 0.25F;
    run().frames.frame_count = 7;
    run_text("; nothing but a comment\n\n");
    EXPECT_TRUE(ran_to_the_end());
    EXPECT_STREQ(conversion_settings().input_dir, "");
    EXPECT_STREQ(conversion_settings().output_dir, "");
    EXPECT_EQ(conversion_settings().mesh, 1);
    EXPECT_EQ(conversion_settings().adjust, 1);
    EXPECT_EQ(conversion_settings().area_loop, 0);
    EXPECT_EQ(conversion_settings().area, 1.0F);
    EXPECT_EQ(conversion_settings().xpos, 0.0F);
    EXPECT_EQ(conversion_settings().ypos, 0.0F);
    EXPECT_EQ(run().frames.frame_count, 0);
}

TEST(RunLoadedScript, RunsEveryLineTheUserWrote) {
    struct Case {
        std::string script;
        int mesh;
        int adjust;
    };
    // Both switches start at 1 and each command clears its own, so the pair tells which lines ran:
    // 0, 1 means the first alone.
    const Case cases[] = {
        {"#mesh_off\n#adjust_off\n", 0, 0},
        {"#mesh_off\r\n#adjust_off\r\n", 0, 0},
        {"#mesh_off\n#adjust_off", 0, 0},                       // no line end at the end
        {"#mesh_off", 0, 1},                                    // a single unfinished line
        {std::string("#mesh_off\n\x1a#adjust_off\n"), 0, 1},    // Ctrl-Z ends the script
        {std::string("#mesh_off\x1a"), 0, 1},                   // the line before Ctrl-Z runs
        {"/* not a block\n#mesh_off\n", 0, 1},
        {"#mesh_off\n\n\n; trailing comments\n  \n", 0, 1},
        {"", 1, 1},
        {"#area 0\n#mesh_off\n", 1, 1},                          // nothing after an error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        run_text(c.script);
        EXPECT_EQ(conversion_settings().mesh, c.mesh);
        EXPECT_EQ(conversion_settings().adjust, c.adjust);
    }
}

TEST(RunLoadedScript, HandsOtherLinesToThePictureLineHandler) {
    const char* picture_lines[] = {"#DIR x\n", "#Area 50\n", "#\n", "\t#di\n"};
    for (const char* script : picture_lines) {
        SCOPED_TRACE(script);
        std::string output = run_text(std::string("; comment\n") + script);
        EXPECT_EQ(output.rfind("convert ", 0), 0u);
        EXPECT_EQ(last_result.status, ScriptStatus::picture_unreadable);
        EXPECT_EQ(last_result.line_number, 2);
    }
}

TEST(AppendSeparator, LooksAtTheLastByteAlone) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {{"", ""}, {"a", "a\\"}, {"a\\", "a\\"}, {"a/", "a/\\"}};
    for (const Case& c : cases) {
        char text[word_capacity];
        std::strcpy(text, c.text);
        EXPECT_TRUE(append_separator(text, sizeof text));
        EXPECT_STREQ(text, c.result);
    }
    // Two characters and the terminating zero fill the buffer. A separator would need a fourth
    // byte, so the call must fail and leave the text as it was.
    char tight[3] = "ab";
    EXPECT_FALSE(append_separator(tight, sizeof tight));
    EXPECT_STREQ(tight, "ab");
}

}  // namespace
}  // namespace cgreel::script
