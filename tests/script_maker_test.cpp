// The pure parts of --make-script: which names a script can hold, and the
// order people number their frames in.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/script_maker.hpp"

namespace cgreel::script {
namespace {

// The order steps through runs of digits as numbers, so f2.png comes before f10.png although the
// byte '1' is below '2'. The digits may not go through a 64-bit integer: 99999999999999999999 is
// already above 18446744073709551615.
TEST(NaturalOrder, SortsNamesAsPeopleNumberThem) {
    struct Case {
        const char* name;
        // The names in the one right order; both the input to the sort and the expected result
        // come from it.
        std::vector<std::string> sorted;
    };
    // Where zeros alone differ, plain bytes explain both directions: p007 goes before p07 because
    // '0' is below '7', yet a0.png goes before a00.png because '.' is below '0'. The marks '[' and
    // '_' lie between 'Z' and 'a', so they show which way case is folded: they sort before fa1.png
    // and FB1.png only when capitals are taken as small letters.
    const Case cases[] = {
        {"numbers of different lengths", {"f1.png", "f2.png", "f9.png", "f10.png", "f11.png", "f100.png"}},
        // Equal as numbers, so the bytes decide: more zeros first.
        {"leading zeros", {"p007.bmp", "p07.bmp", "p7.bmp", "p8.bmp", "p08x.bmp", "p10.bmp"}},
        {"zero and nothing but zeros", {"a.png", "a0.png", "a00.png", "a000.png", "a1.png"}},
        {"several runs of digits", {"s1_f2.bmp", "s1_f10.bmp", "s2_f1.bmp", "s10_f1.bmp"}},
        {"numbers past 64 bits", {"n99999999999999999999.png", "n100000000000000000000.png",
                                  "n100000000000000000001.png"}},
        {"a digit against another byte", {"f-1.png", "f.png", "f1.png", "fa.png"}},
        // As file managers show them: letters of either case alike, and
        // only names equal that way ordered by their bytes.
        {"case aside", {"a1.png", "B1.png", "b1.png", "\xe6\x97\xa5.png"}},
        {"numbers after letters of either case", {"f1.bmp", "F2.BMP", "f10.png", "F13.BMP", "f100.bmp"}},
        {"a mark between the capitals and the small letters", {"f[1.png", "f_1.png", "fa1.png", "FB1.png"}},
        {"a name before its longer forms", {"f", "f1", "f1.png", "f1a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names = c.sorted;
        // Starting from the exact reverse, a comparison that never finds one name less than
        // another cannot pass by leaving the list as it was.
        std::reverse(names.begin(), names.end());
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return natural_less(a, b); });
        EXPECT_EQ(names, c.sorted);
        // std::sort needs a strict order, so no name may be less than itself. Of two different
        // names exactly one must be less, even for B1.png and b1.png; without ties the sorted
        // result is unique.
        for (const std::string& a : c.sorted) {
            EXPECT_FALSE(natural_less(a, a)) << a;
            for (const std::string& b : c.sorted) {
                if (a == b) continue;
                EXPECT_NE(natural_less(a, b), natural_less(b, a)) << a << " and " << b;
            }
        }
    }
}

// The names stay in the slots they were given, and order holds slot numbers in sorted sequence, so
// a name is reached through order[k] and not through k.
std::vector<std::string> listed_names(const PictureListing& listing) {
    std::vector<std::string> names;
    for (std::int32_t k = 0; k < listing.count; ++k) names.emplace_back(listing.names[listing.order[k]].bytes);
    return names;
}

// The listing keeps a sorted table of 500 as names come in; a whole sort of
// every name is the oracle.
TEST(PictureListing, KeepsTheFirst500InNaturalOrder) {
    const auto listing = std::make_unique<PictureListing>();
    std::mt19937 random(16);
    const char* stems[] = {"f", "frame", "F", "f0", "shot_", "x"};
    // The totals cover an empty listing, both sides of the limit and a long overflow: 501 names
    // leave one out, 3000 leave out 2500.
    for (int total : {0, 1, 499, 500, 501, 3000}) {
        SCOPED_TRACE(total);
        std::vector<std::string> names;
        for (int i = 0; i < total; ++i) {
            // The running number i makes each name unique, so the oracle's sort, which is not
            // stable, still has just one possible result.
            names.push_back(stems[random() % 6] + std::to_string(random() % 5000) + "_" + std::to_string(i) + ".png");
        }
        // One listing serves all the totals, so clearing must drop both the names and the left_out
        // count of the round before.
        clear_listing(*listing);
        for (const std::string& name : names) add_picture(*listing, name);
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return natural_less(a, b); });
        const std::size_t kept = std::min<std::size_t>(names.size(), max_frames);
        EXPECT_EQ(listed_names(*listing), std::vector<std::string>(names.begin(), names.begin() + kept));
        EXPECT_EQ(listing->left_out, names.size() - kept);
    }
}

TEST(PictureListing, KeepsTheWholeLengthOfANameTooLongToKeep) {
    const auto listing = std::make_unique<PictureListing>();
    clear_listing(*listing);
    const std::string long_name(700, 'l');
    add_picture(*listing, long_name);
    ASSERT_EQ(listing->count, 1);
    EXPECT_EQ(listing->names[listing->order[0]].length, 700u);
    // Building a string from bytes stops at the first zero, so this also checks that the cut name
    // is terminated, the last byte of its capacity being kept for that. The length of 700 still
    // tells that the name was cut.
    EXPECT_EQ(std::string(listing->names[listing->order[0]].bytes), long_name.substr(0, listed_name_capacity - 1));
}

TEST(PictureNames, AreKnownByTheirExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool picture;
    };
    // Only the last extension counts, and something must stand before its dot: a.png.txt and .png
    // are both refused.
    const Case cases[] = {
        {"a.bmp", true},   {"a.BMP", true},   {"a.dib", true},  {"a.Png", true},     {"a.jpg", true},
        {"a.JPEG", true},  {"a.b.jpeg", true}, {"a.gif", false}, {"a.txt", false},   {"bmp", false},
        {".png", false},   {"a.png.txt", false}, {"a.jpe", false}, {"a.bmpx", false}, {"apng", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_picture_name(c.name), c.picture) << c.name;
}

TEST(PictureNames, AreThoseAScriptReadsAsOneWord) {
    const std::string w92(92, 'w');
    struct Case {
        std::string name;
        std::string folder;
        NameFault fault;
    };
    // '!' and '~' are the first and last printable ASCII characters after the space, and 0x7F just
    // beyond them counts as a blank. '#' and ';' are faults only as the first character. The last
    // case is both blank and too long, at 95 + 7 = 102 characters, and must report the blank.
    const Case cases[] = {
        {"f1.png", "frames", NameFault::none},
        {"!~.bmp", "frames", NameFault::none},
        {"a b.png", "frames", NameFault::blank},
        {" a.png", "frames", NameFault::blank},
        {"a\tb.png", "frames", NameFault::blank},
        {"a\x7f.png", "frames", NameFault::blank},
        {"\xe6\x97\xa5.png", "frames", NameFault::high_byte},
        {"a\x82\xa0.bmp", "frames", NameFault::high_byte},
        {"a=b.png", "frames", NameFault::equals_sign},
        {"=.png", "frames", NameFault::equals_sign},
        {"a\\b.png", "frames", NameFault::backslash},
        {"#1.png", "frames", NameFault::line_mark},
        {"#dir.png", "frames", NameFault::line_mark},
        {";1.png", "frames", NameFault::line_mark},
        {"a#;.png", "frames", NameFault::none},
        // With "frames\" in front, 92 characters make a path of 99.
        {w92, "frames", NameFault::none},
        {w92 + "w", "frames", NameFault::too_long},
        // A folder that ends in '\' is given no second one.
        {w92 + "w", "frame\\", NameFault::none},
        {w92 + "ww", "frame\\", NameFault::too_long},
        {"a b" + w92, "frames", NameFault::blank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.folder);
        EXPECT_EQ(check_picture_name(c.name, c.folder), c.fault);
    }
}

TEST(FolderAndSaveNames, AreWordsThatFitWhatTheScriptAddsToThem) {
    const std::string w94(94, 'w');
    const std::string w98(98, 'w');
    struct Case {
        std::string word;
        NameFault as_folder;
        NameFault as_save_name;
    };
    // Each role has its own room to spare within 99 characters. A save name takes ".pics", so 94 +
    // 5 fits and 95 does not; a folder takes one '\', so 98 + 1 fits, and 99 fits only when the
    // last is already a '\'. Backslashes and a leading '#', faults in a picture's name, pass in
    // both roles.
    const Case cases[] = {
        {"frames", NameFault::none, NameFault::none},
        {"C:\\clips\\frames", NameFault::none, NameFault::none},
        {"../frames", NameFault::none, NameFault::none},
        {"#frames", NameFault::none, NameFault::none},
        {"", NameFault::empty, NameFault::empty},
        {"my frames", NameFault::blank, NameFault::blank},
        {"\xe6\x97\xa5", NameFault::high_byte, NameFault::high_byte},
        {"a=b", NameFault::equals_sign, NameFault::equals_sign},
        // "#dir a=" still reads a=, but ".pics" would follow the name.
        {"a=", NameFault::none, NameFault::equals_sign},
        {w94, NameFault::none, NameFault::none},
        {w94 + "w", NameFault::none, NameFault::too_long},
        {w98, NameFault::none, NameFault::too_long},
        {w98 + "w", NameFault::too_long, NameFault::too_long},
        {w98 + "\\", NameFault::none, NameFault::too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(check_folder(c.word), c.as_folder);
        EXPECT_EQ(check_save_name(c.word), c.as_save_name);
    }
}

TEST(FolderAndSaveNames, TheContainerIsNamedAfterTheFolder) {
    struct Case {
        const char* folder;
        const char* name;
    };
    // Trailing separators go first, then all up to the last '/', '\' or drive colon; a dot inside
    // the name stays, as in a.b. Where no real name is left, as for "..", a root or a bare drive,
    // the result is empty, which check_save_name reports as a fault.
    const Case cases[] = {
        {"frames", "frames"},     {"frames/", "frames"},    {"frames\\\\", "frames"}, {"clips/frames", "frames"},
        {"C:\\clips\\f", "f"},    {"../a.b", "a.b"},         {".", ""},                {"..", ""},
        {"clips/..", ""},         {"/", ""},                 {"C:\\", ""},             {"C:", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(default_save_name(c.folder), c.name) << c.folder;
}

}  // namespace
}  // namespace cgreel::script
