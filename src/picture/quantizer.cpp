/*
 * Reduces a frame of colour pixels to a few levels and leaves the matching grey shades in the
 * planes. Each pixel's luminance is stored in the work area and counted into a histogram, from
 * which two sets of thresholds are derived. Each set becomes a lookup table from luminance to
 * level and shade, and the two tables alternate over the frame like the squares of a chessboard.
 * The planes are both input and output, so the luminances must be complete before the first shade
 * is written.
 */
#include "picture/quantizer.hpp"

#include <cstring>


namespace cgreel::picture {
namespace {

constexpr int band_count = level_count;

// Histogram target i counts the darkest 5 % of the pixels and (i + 1)
// thirteenths of 95 % of them; the last target counts them all.
constexpr int target_start_percent = 5;
constexpr int target_span_percent = 95;
constexpr int histogram_weight_percent = 50;
constexpr int mesh_shift_percent = 20;

// The range always reaches at least this far into the middle (adjust 1)
// or across these bounds (adjust 0).
constexpr int adjusted_low_limit = 127;
constexpr int adjusted_high_limit = 128;
constexpr int fixed_low_limit = 16;
constexpr int fixed_high_limit = 240;

void find_histogram_positions(const std::int32_t (&counts)[luminance_values], std::int32_t pixel_count,
                              LevelThresholds& thresholds) {
    // For 1000 pixels start is 50 and span 950, so the first target is 950 / 13 + 50 = 123 and the
    // last but one 11400 / 13 + 50 = 926. The products must fit 32 bits, which limits pixel_count
    // to about 22 million.
    const std::int32_t start = pixel_count * target_start_percent / 100;
    const std::int32_t span = pixel_count * target_span_percent / 100;
    // Both carry over from one target to the next: targets never fall, so one pass over the
    // histogram serves them all.
    std::int32_t value = 0;
    std::int32_t cumulative = 0;
    for (int i = 0; i < band_count; ++i) {
        std::int32_t target = i < band_count - 1 ? (i + 1) * span / band_count + start : pixel_count;
        while (cumulative < target && value < luminance_values) cumulative += counts[value++];
        // An exclusive bound: the luminances below it hold at least the target's count. The last
        // one is one past the brightest luminance present.
        thresholds.histogram_positions[i] = value;
    }
}

void find_range(const std::int32_t (&counts)[luminance_values], std::int32_t adjust,
                LevelThresholds& thresholds) {
    std::int32_t low = 0;
    while (low < luminance_values - 1 && counts[low] == 0) ++low;
    std::int32_t high = luminance_values - 1;
    while (high > 0 && counts[high] == 0) --high;
    // Reached when all pixels have luminance 0 or nothing was counted; the range then extends to
    // the top value.
    if (high == 0) high = luminance_values - 1;
    const int low_limit = adjust != 0 ? adjusted_low_limit : fixed_low_limit;
    const int high_limit = adjust != 0 ? adjusted_high_limit : fixed_high_limit;
    // The limits can only widen the range, so low stays below high. Luminances from 60 to 90 give
    // 60 to 128 with adjust 1, and 16 to 240 with adjust 0.
    thresholds.range_low = low >= low_limit ? low_limit : low;
    thresholds.range_high = high <= high_limit ? high_limit : high;
}

void build_band_tables(const std::int32_t (&thresholds)[level_count], BandTables& tables) {
    // value runs on across the bands, so a threshold equal to the one before it gives an empty
    // band. Thresholds 20, 20, 35 put 0 to 19 in band 0, nothing in band 1 and 20 to 34 in band 2.
    int value = 0;
    for (int band = 0; band < band_count; ++band) {
        for (; value < thresholds[band]; ++value) {
            tables.level[value] = static_cast<std::uint8_t>(darkest_level - band);
            tables.shade[value] = grey_of_level(tables.level[value]);
        }
    }
    // Luminances from the last threshold up belong to no band and take level 0.
    for (; value < luminance_values; ++value) {
        tables.level[value] = 0;
        tables.shade[value] = grey_of_level(0);
    }
}

void compute_luminances(QuantizerWork& work, const ColorPlanes& planes) {
    for (int k = 0; k < frame_pixels; ++k) {
        work.luminances[k] = luminance_of(planes.red[k], planes.green[k], planes.blue[k]);
    }
}

// Neighbouring pixels often share a luminance; counted into one table,
// each count would wait for the one before it to be stored.
void count_luminances(QuantizerWork& work) {
    // The work area is reused from picture to picture, so old counts must be cleared.
    std::memset(work.partial_histograms, 0, sizeof work.partial_histograms);
    static_assert(frame_pixels % partial_histogram_count == 0);
    for (int k = 0; k < frame_pixels; k += partial_histogram_count) {
        for (int h = 0; h < partial_histogram_count; ++h) ++work.partial_histograms[h][work.luminances[k + h]];
    }
    for (int v = 0; v < luminance_values; ++v) {
        std::int32_t count = 0;
        for (int h = 0; h < partial_histogram_count; ++h) count += work.partial_histograms[h][v];
        work.histogram[v] = count;
    }
}

void put_pixel(const std::uint8_t* luminances, ColorPlanes& planes, LevelFrame& frame, int k,
               const BandTables& tables) {
    // Only the red plane is written here. The lookup uses the stored luminances, so overwriting
    // red does not disturb it.
    planes.red[k] = tables.shade[luminances[k]];
    frame.levels[k] = tables.level[luminances[k]];
}

// Squares with x + y even take the lower thresholds, the others the upper.
void write_row(const QuantizerWork& work, ColorPlanes& planes, LevelFrame& frame, int y) {
    // Odd rows swap the two tables, which turns alternating columns into a chessboard pattern.
    const BandTables& even_column = work.band_tables[y & 1];
    const BandTables& odd_column = work.band_tables[(y & 1) ^ 1];
    const int first = y * frame_width;
    // Pixels are written in pairs, so frame_width must be even or the last pair would run past its
    // row.
    for (int x = 0; x < frame_width; x += 2) {
        put_pixel(work.luminances, planes, frame, first + x, even_column);
        put_pixel(work.luminances, planes, frame, first + x + 1, odd_column);
    }
}

// The shades go into the red plane first; the other planes take the same.
void copy_red_shades(ColorPlanes& planes) {
    std::memcpy(planes.green, planes.red, frame_pixels);
    std::memcpy(planes.blue, planes.red, frame_pixels);
}

}  // namespace

std::uint8_t luminance_of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The weights add up to 41, so a grey pixel keeps its value and the result never exceeds 255.
    // Red 200, green 100, blue 50 give 4850 / 41 = 118.
    return static_cast<std::uint8_t>((13 * red + 17 * green + 11 * blue) / 41);
}

void derive_thresholds(const std::int32_t (&counts)[luminance_values], std::int32_t pixel_count,
                       std::int32_t mesh, std::int32_t adjust, LevelThresholds& thresholds) {
    find_histogram_positions(counts, pixel_count, thresholds);
    find_range(counts, adjust, thresholds);
    const std::int32_t low = thresholds.range_low;
    const std::int32_t high = thresholds.range_high;
    // Threshold i lies between bounds[i] and bounds[i + 2].
    std::int32_t bounds[level_count + 2];
    bounds[0] = low;
    bounds[level_count + 1] = high;
    for (int i = 0; i < level_count; ++i) {
        // With a range of 16 to 240 the first even split is 224 / 13 + 16 = 33. A histogram
        // position of 61 then blends with it to (61 * 50 + 33 * 50) / 100 = 47.
        thresholds.even_split[i] = (high - low) * (i + 1) / band_count + low;
        thresholds.blended[i] = (thresholds.histogram_positions[i] * histogram_weight_percent +
                                 thresholds.even_split[i] * (100 - histogram_weight_percent)) /
                                100;
        bounds[i + 1] = thresholds.blended[i];
    }
    // Without mesh, lower and upper come out equal and the alternating tables have no visible
    // effect.
    const std::int32_t shift = mesh != 0 ? mesh_shift_percent : 0;
    for (int i = 0; i < level_count; ++i) {
        // Each threshold moves a fifth of the way towards its neighbours, and all bounds must be
        // filled in first. Bounds 40, 50, 70 give a lower of 48 and an upper of 54; a gap under 5
        // truncates to no shift.
        thresholds.lower[i] = bounds[i + 1] + (bounds[i] - bounds[i + 1]) * shift / 100;
        thresholds.upper[i] = bounds[i + 1] + (bounds[i + 2] - bounds[i + 1]) * shift / 100;
    }
}

// Expects the resampled frame in the planes and replaces it with shades, so a second call would
// quantize those shades instead of the picture.
void quantize_levels(QuantizerWork& work, ColorPlanes& planes, const ConversionSettings& settings,
                     LevelFrame& frame) {
    compute_luminances(work, planes);
    count_luminances(work);
    LevelThresholds thresholds{};
    derive_thresholds(work.histogram, frame_pixels, settings.mesh, settings.adjust, thresholds);
    // write_row relies on this order: table 0 holds the lower thresholds, table 1 the upper.
    build_band_tables(thresholds.lower, work.band_tables[0]);
    build_band_tables(thresholds.upper, work.band_tables[1]);
    for (int y = 0; y < frame_height; ++y) write_row(work, planes, frame, y);
    copy_red_shades(planes);
}

}  // namespace cgreel::picture
