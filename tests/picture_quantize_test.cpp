/*
 * Checks how luminances become thresholds and how thresholds become the 13 levels of a 128 x 88
 * picture. Some tests hand derive_thresholds a histogram and compare its intermediate tables;
 * others fill the shared planes, run quantize_levels through the helper quantize and read the
 * result from the shared frame. Because quantizing overwrites the planes with shades, a picture
 * has to be set again before each run. The evenly spread picture links the two routes: the
 * thresholds can be read back from its levels and compared with the same tables.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "picture/quantizer.hpp"
#include "picture/quantizer_thresholds.hpp"
#include "picture_bmp_builder.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::ConversionSettings;
using cgreel::LevelFrame;
using cgreel::picture::derive_thresholds;
using cgreel::picture::LevelThresholds;
using cgreel::picture::luminance_of;
using cgreel::picture::quantize_levels;

using Levels = std::array<std::int32_t, 13>;

// Copies into a std::array because == on two built-in arrays would compare addresses, not
// elements.
Levels as_levels(const std::int32_t (&values)[13]) {
    Levels out{};
    for (int i = 0; i < 13; ++i) out[static_cast<std::size_t>(i)] = values[i];
    return out;
}

cgreel::picture::ConversionSettings settings(int mesh, int adjust) {
    cgreel::picture::ConversionSettings s{};
    s.mesh = mesh;
    s.adjust = adjust;
    s.area = 1.0f;
    return s;
}

// Level 0 is white and level 12 black; the division truncates, so level 7 gives 5 * 255 / 12 =
// 106.
int shade_of_level(int level) { return (12 - level) * 255 / 12; }

LevelFrame frame;

// Quantises the planes; checks that every plane byte is the shade of its
// pixel's level.
void quantize(int mesh, int adjust) {
    // The ASSERT macros below return without a value, so this helper must stay void and leave its
    // levels in frame.
    quantize_levels(work().quantizer, planes(), settings(mesh, adjust), frame);
    ASSERT_EQ(planes().width, 128);
    ASSERT_EQ(planes().height, 88);
    for (int k = 0; k < 11264; ++k) {
        ASSERT_LE(frame.levels[k], 12);
        int shade = shade_of_level(frame.levels[k]);
        ASSERT_EQ(planes().red[k], shade);
        ASSERT_EQ(planes().green[k], shade);
        ASSERT_EQ(planes().blue[k], shade);
    }
}

int level_at(int x, int y) { return frame.levels[y * 128 + x]; }

TEST(Luminance, SingleColours) {
    struct Case {
        Rgb colour;
        int luminance;
    };
    // Yellow gives 186 although red and green alone give 80 and 105, so the result is not a sum of
    // separately truncated channels.
    const Case cases[] = {{{255, 0, 0}, 80},   {{0, 255, 0}, 105},   {{0, 0, 255}, 68},
                          {{255, 255, 0}, 186}, {{255, 255, 255}, 255}, {{0, 0, 0}, 0},
                          {{77, 77, 77}, 77}};
    for (const Case& c : cases) {
        EXPECT_EQ(luminance_of(c.colour.red, c.colour.green, c.colour.blue), c.luminance);
    }
}

// 44 pixels at each luminance 0 to 255, in runs along the rows so that each
// luminance lies on even and on odd squares.
void set_evenly_spread_picture() {
    set_planes(128, 88, [](int x, int y) {
        auto l = static_cast<std::uint8_t>((y * 128 + x) / 44);
        return Rgb{l, l, l};
    });
}

void evenly_spread_histogram(std::int32_t (&histogram)[256]) {
    for (auto& count : histogram) count = 44;
}

const Levels spread_positions = {32, 51, 69, 88, 107, 126, 144, 163, 182, 200, 219, 238, 256};
const Levels spread_even_split = {19, 39, 58, 78, 98, 117, 137, 156, 176, 196, 215, 235, 255};
// Each entry is the truncated mean of the two tables above: (32 + 19) / 2 = 25.
const Levels spread_blended = {25, 45, 63, 83, 102, 121, 140, 159, 179, 198, 217, 236, 255};
// Lower and upper lie a fifth of the gap to the neighbouring blended entry away, truncated: around
// 45 the gaps are 20 and 18, giving 45 - 4 = 41 and 45 + 3 = 48.
const Levels spread_lower = {20, 41, 60, 79, 99, 118, 137, 156, 175, 195, 214, 233, 252};
const Levels spread_upper = {29, 48, 67, 86, 105, 124, 143, 163, 182, 201, 220, 239, 255};

TEST(Thresholds, EvenlySpreadPicture) {
    std::int32_t histogram[256];
    evenly_spread_histogram(histogram);
    for (int adjust : {0, 1}) {
        LevelThresholds t{};
        derive_thresholds(histogram, 11264, 1, adjust, t);
        EXPECT_EQ(as_levels(t.histogram_positions), spread_positions);
        EXPECT_EQ(t.range_low, 0);
        EXPECT_EQ(t.range_high, 255);
        EXPECT_EQ(as_levels(t.even_split), spread_even_split);
        EXPECT_EQ(as_levels(t.blended), spread_blended);
        EXPECT_EQ(as_levels(t.lower), spread_lower);
        EXPECT_EQ(as_levels(t.upper), spread_upper);
        // With mesh 0 both sets must equal the blended one, replacing the differing sets left in t
        // by the call before.
        derive_thresholds(histogram, 11264, 0, adjust, t);
        EXPECT_EQ(as_levels(t.lower), spread_blended);
        EXPECT_EQ(as_levels(t.upper), spread_blended);
    }
}

// Threshold i of the set a square uses is the lowest luminance whose band
// lies above i; only thresholds 0 to 11 can show in the levels.
std::vector<int> thresholds_seen(int parity) {
    // Needs the evenly spread picture in frame: its runs of 44 pixels touch both parities, so
    // every entry gets written before it is read.
    int band_of[256];
    for (int k = 0; k < 11264; ++k) {
        if (((k % 128) + (k / 128)) % 2 == parity) band_of[k / 44] = 12 - frame.levels[k];
    }
    std::vector<int> seen;
    for (int i = 0; i < 12; ++i) {
        int l = 0;
        while (l < 256 && band_of[l] <= i) ++l;
        seen.push_back(l);
    }
    return seen;
}

std::vector<int> first_twelve(const Levels& levels) { return {levels.begin(), levels.begin() + 12}; }

TEST(QuantizeLevels, EvenlySpreadPictureThroughTheLevels) {
    struct Case {
        int mesh;
        const Levels& even_thresholds;
        const Levels& odd_thresholds;
        int level_100_even, level_100_odd;
    };
    // Luminance 100 reaches five lower thresholds (20, 41, 60, 79, 99) but four upper ones (29,
    // 48, 67, 86), hence levels 12 - 5 = 7 and 12 - 4 = 8.
    const Case cases[] = {{1, spread_lower, spread_upper, 7, 8}, {0, spread_blended, spread_blended, 8, 8}};
    for (const Case& c : cases) {
        for (int adjust : {0, 1}) {
            set_evenly_spread_picture();
            quantize(c.mesh, adjust);
            EXPECT_EQ(thresholds_seen(0), first_twelve(c.even_thresholds)) << c.mesh;
            EXPECT_EQ(thresholds_seen(1), first_twelve(c.odd_thresholds)) << c.mesh;
            // Luminance 100 covers pixels 4400 to 4443: row 34, columns 48 to 91.
            EXPECT_EQ(level_at(48, 34), c.level_100_even);
            EXPECT_EQ(level_at(49, 34), c.level_100_odd);
        }
    }
}

struct OneLuminanceCase {
    int luminance, adjust, mesh;
    int even_level, odd_level;
};

TEST(QuantizeLevels, PicturesOfOneLuminance) {
    // With adjust 1, luminance 100 lies below the first blended threshold, 101, and turns black;
    // with adjust 0 the wider range leaves it among the middle levels.
    const OneLuminanceCase cases[] = {
        {100, 1, 1, 12, 12}, {100, 1, 0, 12, 12}, {100, 0, 0, 8, 8}, {100, 0, 1, 7, 8},
        {200, 1, 1, 0, 0},   {200, 1, 0, 0, 0},   {200, 0, 1, 2, 2}, {200, 0, 0, 2, 2},
        {0, 1, 1, 12, 12},   {0, 0, 0, 12, 12},   {0, 1, 0, 12, 12}, {255, 1, 1, 0, 0},
        {255, 0, 0, 0, 0},   {255, 0, 1, 0, 0},
    };
    for (const OneLuminanceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "luminance " << c.luminance << " adjust " << c.adjust << " mesh " << c.mesh);
        auto l = static_cast<std::uint8_t>(c.luminance);
        set_planes(128, 88, [&](int, int) { return Rgb{l, l, l}; });
        quantize(c.mesh, c.adjust);
        for (int y = 0; y < 88; ++y) {
            for (int x = 0; x < 128; ++x) {
                ASSERT_EQ(level_at(x, y), (x + y) % 2 == 0 ? c.even_level : c.odd_level) << x << "," << y;
            }
        }
    }
}

TEST(Thresholds, PicturesOfOneLuminance) {
    struct Case {
        int luminance, adjust;
        int low, high;
        Levels blended;
    };
    // The blended values follow from the range: for 100 with adjust 0, the first even split is 16
    // + 224 / 13 = 33, and (101 + 33) / 2 = 67. An empty list means that blended is not compared.
    const Case cases[] = {
        {100, 1, 100, 128, {101, 102, 103, 104, 105, 106, 108, 109, 110, 111, 112, 113, 114}},
        {100, 0, 16, 240, {67, 75, 84, 92, 101, 110, 118, 127, 136, 144, 153, 161, 170}},
        {0, 1, 0, 255, {}},
        {200, 1, 127, 200, {}},
    };
    for (const Case& c : cases) {
        std::int32_t histogram[256] = {};
        histogram[c.luminance] = 11264;
        LevelThresholds t{};
        derive_thresholds(histogram, 11264, 1, c.adjust, t);
        // All pixels share one luminance, so all 13 positions fall together, one past it.
        for (int p : t.histogram_positions) EXPECT_EQ(p, c.luminance + 1);
        EXPECT_EQ(t.range_low, c.low);
        EXPECT_EQ(t.range_high, c.high);
        if (c.blended[12] != 0) {
            EXPECT_EQ(as_levels(t.blended), c.blended);
        }
        // These entries explain the 7 and 8 expected of this picture above: 100 reaches lower[4] =
        // 100 but not upper[4] = 102.
        if (c.luminance == 100 && c.adjust == 0) {
            EXPECT_EQ(t.lower[4], 100);
            EXPECT_EQ(t.lower[5], 109);
            EXPECT_EQ(t.upper[4], 102);
        }
    }
}

}  // namespace
