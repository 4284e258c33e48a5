// Every window value is stored in single precision, but each formula is
// evaluated in double precision from the stored operands and rounded once:
// hence the explicit widening of every operand below.
#include "picture/resampler.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define CGREEL_SSE2 1
#include <emmintrin.h>
#endif

namespace cgreel::picture {
namespace {

struct StepChoice {
    double min_radius_x;
    double min_radius_y;
    float step;
};

// The last row whose radius is reached decides; the vertical radii are the
// horizontal ones times 88/128.
constexpr float coarsest_step = 0.25f;
constexpr StepChoice finer_steps[] = {
    {160.0, 110.0, 0.2f},
    {192.0, 132.0, static_cast<float>(1.0 / 6.0)},
    {224.0, 154.0, static_cast<float>(1.0 / 7.0)},
    {256.0, 176.0, 0.125f},
};

// Sample coordinates beyond this only ever address pixels outside the
// picture; the bound keeps the conversion to an integer defined.
constexpr double coordinate_bound = 1 << 30;

double wide(float value) { return static_cast<double>(value); }

float step_for(float radius, double StepChoice::*min_radius) {
    float step = coarsest_step;
    for (const StepChoice& choice : finer_steps) {
        if (wide(radius) >= choice.*min_radius) step = choice.step;
    }
    return step;
}

std::int32_t truncate_coordinate(float value) {
    double v = wide(value);
    if (!(v > -coordinate_bound)) return static_cast<std::int32_t>(-coordinate_bound);
    if (!(v < coordinate_bound)) return static_cast<std::int32_t>(coordinate_bound);
    return static_cast<std::int32_t>(v);
}

// The window is pushed back inside the picture, the vertical tests first.
void keep_window_inside(WindowPlacement& window, std::int32_t width, std::int32_t height) {
    if (static_cast<double>(height) < wide(window.centre_y) + wide(window.radius_y)) {
        window.centre_y = static_cast<float>(static_cast<double>(height) - wide(window.radius_y));
    }
    if (wide(window.centre_y) - wide(window.radius_y) < 0.0) {
        window.centre_y = static_cast<float>(0.0 + wide(window.radius_y));
    }
    if (static_cast<double>(width) < wide(window.centre_x) + wide(window.radius_x)) {
        window.centre_x = static_cast<float>(static_cast<double>(width) - wide(window.radius_x));
    }
    if (wide(window.centre_x) - wide(window.radius_x) < 0.0) {
        window.centre_x = static_cast<float>(0.0 + wide(window.radius_x));
    }
}

// Slots are worked through sixteen at a time, as a fixed length vectorises
// at -O2 as well.
constexpr int block_columns = 16;
static_assert(max_slots % block_columns == 0);

constexpr int lane_bits = 16;
constexpr std::uint64_t lane_mask = 0xFFFF;

std::uint64_t in_lane(std::uint32_t value, int plane) {
    return std::uint64_t{value} << (lane_bits * plane);
}

std::uint32_t lane_of(std::uint64_t lanes, int plane) {
    return static_cast<std::uint32_t>(lanes >> (lane_bits * plane) & lane_mask);
}

// Rounds toward minus infinity, so that a column left of the picture lies
// in an earlier row.
std::int64_t rows_before(std::int64_t column, std::int64_t width) {
    return column >= 0 ? column / width : -((-column + width - 1) / width);
}

void choose_slots(const SampleAxis& columns, std::int64_t width, ColumnSlots& slots) {
    std::int32_t low = columns.run_source[0];
    std::int32_t high = low;
    slots.runs_per_cell = 0;
    for (int i = 0; i < columns.run_count; ++i) {
        low = columns.run_source[i] < low ? columns.run_source[i] : low;
        high = columns.run_source[i] > high ? columns.run_source[i] : high;
    }
    for (int x = 0; x < frame_width; ++x) {
        if (columns.runs_per_cell[x] > slots.runs_per_cell) slots.runs_per_cell = columns.runs_per_cell[x];
    }
    const std::int64_t span = std::int64_t{high} - low + 1;
    slots.spanned = span <= max_slots;
    slots.first_column = low;
    slots.count = slots.spanned ? static_cast<int>(span) : columns.run_count;
    if (slots.spanned) return;
    for (int k = 0; k < slots.count; ++k) {
        const std::int64_t shift = rows_before(columns.run_source[k], width);
        slots.row_shift[k] = shift;
        slots.column[k] = static_cast<std::int32_t>(columns.run_source[k] - shift * width);
    }
}

// Slot k's lanes start at lane lanes_per_slot x k of the sums.
void pad_cell_runs(const SampleAxis& columns, int lanes_per_slot, ColumnSlots& slots) {
    int i = 0;
    int t = 0;
    for (int x = 0; x < frame_width; ++x) {
        for (int r = 0; r < slots.runs_per_cell; ++r, ++t) {
            const bool padding = r >= columns.runs_per_cell[x];
            const std::int32_t slot = padding ? 0 : slots.spanned ? columns.run_source[i] - slots.first_column : i;
            slots.runs[t].lanes = static_cast<std::uint32_t>(lanes_per_slot * slot);
            slots.runs[t].weight = padding ? 0 : static_cast<std::uint32_t>(columns.run_weight[i]);
            i += padding ? 0 : 1;
        }
    }
}

// The two kinds of picture the vertical pass reads, each as groups of
// channels whose rows it can find: a plane is a group of one channel, its
// rows back to back; stored pixels are one group of three channels, in rows
// wherever their file put them.
struct PlaneRows {
    static constexpr int channels = 1;
    const std::uint8_t* plane;
    std::int64_t width;
    const std::uint8_t* row(std::int64_t row) const { return plane + row * width; }
};

struct StoredRows {
    static constexpr int channels = bytes_per_stored_pixel;
    const PictureRows* rows;
    const std::uint8_t* row(std::int64_t row) const { return row_at(*rows, row); }
};

// The sums never overlap the picture's bytes; saying so lets each block of
// sixteen vectorise wherever the function is inlined (GCC, Clang and MSVC
// all read __restrict).
void add_weighted(std::uint16_t* __restrict sums, const std::uint8_t* __restrict bytes, std::int64_t count,
                  std::uint16_t weight) {
    std::int64_t k = 0;
    for (; k + block_columns <= count; k += block_columns) {
        for (int b = 0; b < block_columns; ++b) {
            sums[k + b] = static_cast<std::uint16_t>(sums[k + b] + weight * bytes[k + b]);
        }
    }
    for (; k < count; ++k) sums[k] = static_cast<std::uint16_t>(sums[k] + weight * bytes[k]);
}

// Each kind of loop below with an inner loop over a cell's rows or runs is
// compiled once for every count from 0 to 8, so that the inner loop's
// length is known when it is compiled; its table of those is indexed by
// the count.
template <class Kind, int... counts>
constexpr auto instances_of(std::integer_sequence<int, counts...>) {
    return std::array{&Kind::template with<counts>...};
}

template <class Kind>
constexpr auto by_count = instances_of<Kind>(std::make_integer_sequence<int, max_runs_per_cell + 1>{});

// A sample row whose slots all lie inside one row of the picture.
struct WholeRow {
    const std::uint8_t* bytes;
    std::uint16_t weight;
};

// Sets the sums to the weighted rows' totals: the first row's products are
// stored, the others' added.
void sum_rows_plainly(std::uint16_t* __restrict sums, const WholeRow* rows, int row_count, std::int64_t count) {
    if (row_count == 0) {
        std::memset(sums, 0, static_cast<std::size_t>(count) * sizeof sums[0]);
        return;
    }
    const std::uint8_t* __restrict first = rows[0].bytes;
    const std::uint16_t first_weight = rows[0].weight;
    std::int64_t k = 0;
    for (; k + block_columns <= count; k += block_columns) {
        for (int b = 0; b < block_columns; ++b) sums[k + b] = static_cast<std::uint16_t>(first_weight * first[k + b]);
    }
    for (; k < count; ++k) sums[k] = static_cast<std::uint16_t>(first_weight * first[k]);
    for (int j = 1; j < row_count; ++j) add_weighted(sums, rows[j].bytes, count, rows[j].weight);
}

#if defined(CGREEL_SSE2)
// The columns from k on that a vector loop leaves over.
void sum_rows_from(std::uint16_t* sums, const WholeRow* rows, int row_count, std::int64_t k, std::int64_t count) {
    for (; k < count; ++k) {
        std::uint32_t total = 0;
        for (int j = 0; j < row_count; ++j) total += std::uint32_t{rows[j].weight} * rows[j].bytes[k];
        sums[k] = static_cast<std::uint16_t>(total);
    }
}

// The same with every block of sixteen summed over all rows in registers
// before it is stored once; the number of rows is fixed when it is
// compiled, so that each row's weight stays in a register too.
struct SumRowsWithSse2 {
    template <int row_count>
    static void with(std::uint16_t* sums, const WholeRow* rows, std::int64_t count) {
        __m128i weight[row_count + 1];
        const std::uint8_t* bytes[row_count + 1];
        for (int j = 0; j < row_count; ++j) {
            weight[j] = _mm_set1_epi16(static_cast<short>(rows[j].weight));
            bytes[j] = rows[j].bytes;
        }
        const __m128i zero = _mm_setzero_si128();
        std::int64_t k = 0;
        for (; k + block_columns <= count; k += block_columns) {
            __m128i low = zero;
            __m128i high = zero;
            for (int j = 0; j < row_count; ++j) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[j] + k));
                low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(block, zero), weight[j]));
                high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(block, zero), weight[j]));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k + block_columns / 2), high);
        }
        sum_rows_from(sums, rows, row_count, k, count);
    }
};
#endif

void sum_whole_rows(ResamplerPath path, std::uint16_t* sums, const WholeRow* rows, int row_count, std::int64_t count) {
#if defined(CGREEL_SSE2)
    if (path == ResamplerPath::sse2) {
        by_count<SumRowsWithSse2>[static_cast<std::size_t>(row_count)](sums, rows, count);
        return;
    }
#else
    (void)path;
#endif
    sum_rows_plainly(sums, rows, row_count, count);
}

struct PictureSize {
    std::int64_t width;
    std::int64_t height;
};

PictureSize laid_out_size(const ResamplerWork& work) { return {work.layout_key.width, work.layout_key.height}; }

bool slots_inside_row(const ColumnSlots& slots, const PictureSize& size, std::int64_t row) {
    return row >= 0 && row < size.height && slots.first_column >= 0 && slots.first_column + slots.count <= size.width;
}

// A sample outside the picture adds nothing (it counts as black). Slot k
// reads linear index row x width + first_column + k, so slots past a row's
// end go on in the next row; each row the slots reach is one stretch.
template <class Rows>
void add_row_pieces(const ColumnSlots& slots, const Rows& source, std::uint16_t* sums, const PictureSize& size,
                    std::int64_t row, std::uint16_t weight) {
    constexpr int channels = Rows::channels;
    const std::int64_t slot_zero = row * size.width + slots.first_column;
    const std::int64_t low = slot_zero > 0 ? slot_zero : 0;
    const std::int64_t end = slot_zero + slots.count;
    const std::int64_t pixels = size.width * size.height;
    const std::int64_t high = end < pixels ? end : pixels;
    for (std::int64_t piece = low; piece < high;) {
        const std::int64_t piece_row = piece / size.width;
        const std::int64_t row_end = (piece_row + 1) * size.width;
        const std::int64_t piece_end = row_end < high ? row_end : high;
        add_weighted(sums + channels * (piece - slot_zero),
                     source.row(piece_row) + channels * (piece - piece_row * size.width),
                     channels * (piece_end - piece), weight);
        piece = piece_end;
    }
}

template <class Rows>
void add_gathered_row(const ColumnSlots& slots, const Rows& source, std::uint16_t* sums, const PictureSize& size,
                      std::int64_t row, std::uint16_t weight) {
    constexpr int channels = Rows::channels;
    for (int k = 0; k < slots.count; ++k) {
        const std::int64_t slot_row = row + slots.row_shift[k];
        if (slot_row < 0 || slot_row >= size.height) continue;
        const std::uint8_t* pixel = source.row(slot_row) + channels * slots.column[k];
        for (int c = 0; c < channels; ++c) {
            sums[channels * k + c] = static_cast<std::uint16_t>(sums[channels * k + c] + weight * pixel[c]);
        }
    }
}

// Row runs first_run onwards make up output row y: the sample rows inside
// the picture are summed in one pass, the others added piece by piece.
template <class Rows>
void sum_cell_rows(const ResamplerWork& work, const Rows& source, std::uint16_t* sums, const PictureSize& size,
                   int first_run, int y) {
    const ColumnSlots& slots = work.slots;
    const SampleAxis& rows = work.rows;
    const int end_run = first_run + rows.runs_per_cell[y];
    const std::int64_t sum_count = std::int64_t{Rows::channels} * slots.count;
    if (!slots.spanned) {
        std::memset(sums, 0, static_cast<std::size_t>(sum_count) * sizeof sums[0]);
        for (int j = first_run; j < end_run; ++j) {
            const auto weight = static_cast<std::uint16_t>(rows.run_weight[j]);
            add_gathered_row(slots, source, sums, size, rows.run_source[j], weight);
        }
        return;
    }
    WholeRow whole[max_runs_per_cell]{};
    int whole_count = 0;
    for (int j = first_run; j < end_run; ++j) {
        if (!slots_inside_row(slots, size, rows.run_source[j])) continue;
        whole[whole_count++] = {source.row(rows.run_source[j]) + std::int64_t{Rows::channels} * slots.first_column,
                                static_cast<std::uint16_t>(rows.run_weight[j])};
    }
    sum_whole_rows(work.path, sums, whole, whole_count, sum_count);
    for (int j = first_run; j < end_run; ++j) {
        if (slots_inside_row(slots, size, rows.run_source[j])) continue;
        add_row_pieces(slots, source, sums, size, rows.run_source[j], static_cast<std::uint16_t>(rows.run_weight[j]));
    }
}

// Whole blocks, so that the loop vectorises at -O2 too: the slots past the
// count are never read.
void put_planes_side_by_side(ResamplerWork& work) {
    const std::uint16_t* const red = work.sums;
    const std::uint16_t* const green = work.sums + max_slots;
    const std::uint16_t* const blue = work.sums + 2 * max_slots;
    for (int k = 0; k < work.slots.count; k += block_columns) {
        for (int b = k; b < k + block_columns; ++b) {
            const std::uint64_t lanes = in_lane(red[b], 0) | in_lane(green[b], 1) | in_lane(blue[b], 2);
            std::memcpy(work.slot_lanes + lanes_per_pixel * b, &lanes, sizeof lanes);
        }
    }
}

// Where the lanes of the slots lie: for planes, four to a slot, side by
// side; for stored pixels, three to a slot as the vertical pass left them,
// so that above a slot's three lanes lies the next slot's first: its
// carries only ever go further up, and that lane is never read.
struct PlaneLanes {
    static constexpr int per_slot = lanes_per_pixel;
    static const std::uint16_t* of_slot(const ResamplerWork& work, std::uint32_t lanes) {
        return work.slot_lanes + lanes;
    }
};

struct StoredLanes {
    static constexpr int per_slot = bytes_per_stored_pixel;
    static const std::uint16_t* of_slot(const ResamplerWork& work, std::uint32_t lanes) { return work.sums + lanes; }
};

std::uint64_t lanes_at(const std::uint16_t* sums) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t lanes;
        std::memcpy(&lanes, sums, sizeof lanes);
        return lanes;
    } else {
        return in_lane(sums[0], 0) | in_lane(sums[1], 1) | in_lane(sums[2], 2);
    }
}

// Division by a count from 16 to 64 as a multiplication: with
// m = ceil(2^shift / count), (sum * m) >> shift is the exact quotient while
// largest sum * largest count < 2^shift.
constexpr int reciprocal_shift = 21;
constexpr std::uint32_t largest_count = max_runs_per_cell * max_runs_per_cell;
constexpr std::uint32_t largest_sum = largest_count * 255;
static_assert(largest_sum * largest_count < (std::uint32_t{1} << reciprocal_shift));

template <std::uint32_t largest>
struct Reciprocals {
    std::uint32_t of[largest + 1];
};

template <std::uint32_t largest>
constexpr Reciprocals<largest> make_reciprocals(int shift) {
    Reciprocals<largest> table{};
    for (std::uint32_t count = 1; count <= largest; ++count) {
        table.of[count] = ((std::uint32_t{1} << shift) + count - 1) / count;
    }
    return table;
}

constexpr auto reciprocals_of_counts = make_reciprocals<largest_count>(reciprocal_shift);

// Every sample adds 1 to its pixel's count, so the count is the product
// of its column's and its row's number of positions.
template <class Lanes>
struct StoreRowMeansPlainly {
    template <int runs>
    static void with(ResamplerWork& work, int y) {
        const SampleAxis& columns = work.columns;
        const SampleAxis& rows = work.rows;
        const CellRun* cell = work.slots.runs;
        std::uint8_t* means = work.mean_lanes + y * frame_width * lanes_per_pixel;
        for (int x = 0; x < frame_width; ++x, cell += runs, means += lanes_per_pixel) {
            std::uint64_t totals = 0;
            for (int r = 0; r < runs; ++r) {
                totals += std::uint64_t{cell[r].weight} * lanes_at(Lanes::of_slot(work, cell[r].lanes));
            }
            const std::uint32_t reciprocal = reciprocals_of_counts.of[columns.per_cell[x] * rows.per_cell[y]];
            for (int p = 0; p < plane_count; ++p) {
                means[p] = static_cast<std::uint8_t>(lane_of(totals, p) * reciprocal >> reciprocal_shift);
            }
        }
    }
};

// Lane p of the means holds channel p of the picture's pixels.
void put_mean_lanes_plainly(const std::uint8_t* means, std::uint8_t* const (&plane_of_lane)[plane_count]) {
    for (int k = 0; k < frame_pixels; ++k) {
        for (int p = 0; p < plane_count; ++p) plane_of_lane[p][k] = means[lanes_per_pixel * k + p];
    }
}

#if defined(CGREEL_SSE2)
// Two pixels at once, their lanes side by side in 16 bits each. A cell's
// sum is divided by its column's number of positions, and the quotient,
// rounded down, by its row's: that rounds the whole quotient down just the
// same. A division by a count c of 4 to 8 is a multiplication by
// m = ceil(2^17 / c) keeping the high 16 bits, then a shift by one: exact
// while every sum times m x c - 2^17, which is below c, stays below 2^17.
constexpr int axis_shift = 17;
constexpr auto reciprocals_of_axis_counts = make_reciprocals<max_runs_per_cell>(axis_shift);
static_assert(reciprocals_of_axis_counts.of[fewest_positions_per_cell] <= 0xFFFF);
static_assert(largest_sum * (max_runs_per_cell - 1) < (std::uint32_t{1} << axis_shift));

__m128i load_lane_pair(const std::uint16_t* left, const std::uint16_t* right) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(left)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(right)));
}

__m128i eight_lanes_at(const std::uint16_t* lanes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
}

__m128i divided(__m128i sums, __m128i reciprocals) {
    return _mm_srli_epi16(_mm_mulhi_epu16(sums, reciprocals), axis_shift - 16);
}

template <class Lanes>
struct StoreRowMeansWithSse2 {
    template <int runs>
    static void with(ResamplerWork& work, int y) {
        const ColumnSlots& slots = work.slots;
        const __m128i row_reciprocal =
            _mm_set1_epi16(static_cast<short>(reciprocals_of_axis_counts.of[work.rows.per_cell[y]]));
        std::uint8_t* means = work.mean_lanes + y * frame_width * lanes_per_pixel;
        const CellRun* cell = slots.runs;
        for (int pair = 0; pair < frame_width / 2; ++pair, cell += 2 * runs, means += 2 * lanes_per_pixel) {
            __m128i totals = _mm_setzero_si128();
            for (int r = 0; r < runs; ++r) {
                const __m128i lanes =
                    load_lane_pair(Lanes::of_slot(work, cell[r].lanes), Lanes::of_slot(work, cell[runs + r].lanes));
                const __m128i weights = eight_lanes_at(slots.pair_weights[pair * runs + r]);
                totals = _mm_add_epi16(totals, _mm_mullo_epi16(lanes, weights));
            }
            const __m128i column_reciprocals = eight_lanes_at(slots.pair_reciprocals[pair]);
            const __m128i quotients = divided(divided(totals, column_reciprocals), row_reciprocal);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(means), _mm_packus_epi16(quotients, quotients));
        }
    }
};

// Sixteen pixels at a time: each plane takes byte p of every four.
void put_mean_lanes_with_sse2(const std::uint8_t* means, std::uint8_t* const (&plane_of_lane)[plane_count]) {
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    constexpr int pixels_per_load = 16 / lanes_per_pixel;
    for (int k = 0; k < frame_pixels; k += 16) {
        __m128i quads[lanes_per_pixel];
        for (int q = 0; q < lanes_per_pixel; ++q) {
            const std::uint8_t* four_pixels = means + lanes_per_pixel * (k + q * pixels_per_load);
            quads[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four_pixels));
        }
        for (int p = 0; p < plane_count; ++p) {
            __m128i bytes[lanes_per_pixel];
            for (int q = 0; q < lanes_per_pixel; ++q) {
                bytes[q] = _mm_and_si128(_mm_srli_epi32(quads[q], 8 * p), low_byte);
            }
            const __m128i words =
                _mm_packus_epi16(_mm_packs_epi32(bytes[0], bytes[1]), _mm_packs_epi32(bytes[2], bytes[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(plane_of_lane[p] + k), words);
        }
    }
}

// The same 16-bit value in each lane of a pixel.
void put_in_every_lane(std::uint16_t* lanes, std::uint32_t value) {
    constexpr std::uint64_t every_lane = 0x0001'0001'0001'0001;
    const std::uint64_t word = value * every_lane;
    std::memcpy(lanes, &word, sizeof word);
}

// The weights and column reciprocals of each pair of cells, in the lanes of
// either cell's pixel.
void pair_up_cells(const SampleAxis& columns, ColumnSlots& slots) {
    const int runs = slots.runs_per_cell;
    for (int x = 0; x < frame_width; ++x) {
        const int pair = x / 2;
        const int lane = x % 2 * lanes_per_pixel;
        put_in_every_lane(slots.pair_reciprocals[pair] + lane, reciprocals_of_axis_counts.of[columns.per_cell[x]]);
        for (int r = 0; r < runs; ++r) {
            put_in_every_lane(slots.pair_weights[pair * runs + r] + lane, slots.runs[x * runs + r].weight);
        }
    }
}
#endif

using RowMeans = void (*)(ResamplerWork& work, int y);

template <class Lanes>
RowMeans row_means_of(const ResamplerWork& work) {
    const auto runs = static_cast<std::size_t>(work.slots.runs_per_cell);
#if defined(CGREEL_SSE2)
    if (work.path != ResamplerPath::plain) return by_count<StoreRowMeansWithSse2<Lanes>>[runs];
#endif
    return by_count<StoreRowMeansPlainly<Lanes>>[runs];
}

// Each output row sums its source rows column by column first, then its
// cells' columns: the sums are whole numbers, so the order does not matter.
void average_planes(ResamplerWork& work, const ColorPlanes& planes) {
    const std::uint8_t* const color[plane_count] = {planes.red, planes.green, planes.blue};
    const PictureSize size = laid_out_size(work);
    const RowMeans store_means_of_row = row_means_of<PlaneLanes>(work);
    for (int y = 0; y < frame_height; ++y) {
        for (int p = 0; p < plane_count; ++p) {
            sum_cell_rows(work, PlaneRows{color[p], size.width}, work.sums + p * max_slots, size,
                          work.first_run_of_row[y], y);
        }
        put_planes_side_by_side(work);
        store_means_of_row(work, y);
    }
}

// Lane p of the means holds channel p of the picture's pixels.
void put_means(const ResamplerWork& work, ColorPlanes& planes, ChannelOrder order) {
    std::uint8_t* const rgb[plane_count] = {planes.red, planes.green, planes.blue};
    std::uint8_t* const bgr[plane_count] = {planes.blue, planes.green, planes.red};
#if defined(CGREEL_SSE2)
    const auto put_mean_lanes = work.path != ResamplerPath::plain ? put_mean_lanes_with_sse2 : put_mean_lanes_plainly;
#else
    const auto put_mean_lanes = put_mean_lanes_plainly;
#endif
    put_mean_lanes(work.mean_lanes, order == ChannelOrder::rgb ? rgb : bgr);
    planes.width = frame_width;
    planes.height = frame_height;
}

// The rows that samples at linear indices low to high read, of those in the
// picture.
RowSpan rows_between(std::int64_t low, std::int64_t high, const PictureSize& size) {
    const std::int64_t pixels = size.width * size.height;
    if (high < 0 || low >= pixels) return {0, 0};
    const std::int64_t first = low > 0 ? low : 0;
    const std::int64_t last = high < pixels ? high : pixels - 1;
    return {static_cast<std::int32_t>(first / size.width), static_cast<std::int32_t>(last / size.width + 1)};
}

struct ColumnRange {
    std::int64_t low;
    std::int64_t high;
};

ColumnRange columns_sampled(const SampleAxis& columns) {
    const auto [low, high] = std::minmax_element(columns.run_source, columns.run_source + columns.run_count);
    return {*low, *high};
}

// The rows the sample rows first_run to end_run - 1 read.
RowSpan rows_of_runs(const ResamplerWork& work, const ColumnRange& columns, int first_run, int end_run) {
    if (end_run == first_run) return {0, 0};
    const SampleAxis& rows = work.rows;
    const auto [low_row, high_row] = std::minmax_element(rows.run_source + first_run, rows.run_source + end_run);
    const PictureSize size = laid_out_size(work);
    return rows_between(*low_row * size.width + columns.low, *high_row * size.width + columns.high, size);
}

// Returns the rows that all of them read.
RowSpan note_rows_of_output_rows(ResamplerWork& work) {
    const ColumnRange columns = columns_sampled(work.columns);
    int first_run = 0;
    for (int y = 0; y < frame_height; ++y) {
        const int end_run = first_run + work.rows.runs_per_cell[y];
        work.first_run_of_row[y] = first_run;
        work.rows_of_row[y] = rows_of_runs(work, columns, first_run, end_run);
        first_run = end_run;
    }
    return rows_of_runs(work, columns, 0, work.rows.run_count);
}

}  // namespace

bool resampler_path_available(ResamplerPath path) {
    switch (path) {
    case ResamplerPath::plain: return true;
    case ResamplerPath::sse2:
#if defined(CGREEL_SSE2)
        return true;
#else
        return false;
#endif
    }
    return false;
}

ResamplerPath fastest_resampler_path() {
    return resampler_path_available(ResamplerPath::sse2) ? ResamplerPath::sse2 : ResamplerPath::plain;
}

WindowPlacement place_window(std::int32_t width, std::int32_t height, const ConversionSettings& settings) {
    WindowPlacement window{};
    window.half_width = static_cast<float>(static_cast<double>(width) / 2.0);
    window.half_height = static_cast<float>(static_cast<double>(height) / 2.0);
    window.radius_x = static_cast<float>(wide(window.half_width) * wide(settings.area));
    window.radius_y = static_cast<float>(wide(window.half_width) * wide(settings.area) *
                                         frame_height / frame_width);
    window.centre_y = static_cast<float>(wide(window.half_height) * wide(settings.ypos) +
                                         wide(window.half_height));
    window.centre_x = static_cast<float>(wide(window.half_width) * wide(settings.xpos) +
                                         wide(window.half_width));
    if (settings.area_loop == 0) keep_window_inside(window, width, height);
    window.step_x = step_for(window.radius_x, &StepChoice::min_radius_x);
    window.step_y = step_for(window.radius_y, &StepChoice::min_radius_y);
    return window;
}

double window_share_below(std::int32_t width, std::int32_t height, const ConversionSettings& settings) {
    const WindowPlacement window = place_window(width, height, settings);
    const double bottom = wide(window.centre_y) + wide(window.radius_y);
    if (!(static_cast<double>(height) < bottom)) return 0.0;
    return (bottom - static_cast<double>(height)) / (2.0 * wide(window.radius_y));
}

void lay_out_axis(SampleAxis& axis, int cells, float step, float radius, float centre) {
    const double half = cells / 2;
    axis.count = 0;
    axis.run_count = 0;
    std::memset(axis.per_cell, 0, sizeof axis.per_cell);
    std::memset(axis.runs_per_cell, 0, sizeof axis.runs_per_cell);
    for (float position = 0.0f; wide(position) < cells && axis.count < max_axis_positions;
         position = static_cast<float>(wide(position) + wide(step))) {
        float source = static_cast<float>((wide(position) - half) * wide(radius) / half + wide(centre));
        const std::int32_t cell = static_cast<std::int32_t>(position);
        const std::int32_t column = truncate_coordinate(source);
        axis.cell[axis.count] = cell;
        axis.source[axis.count] = column;
        ++axis.per_cell[cell];
        ++axis.count;
        const int last = axis.run_count - 1;
        if (last >= 0 && axis.run_cell[last] == cell && axis.run_source[last] == column) {
            ++axis.run_weight[last];
            continue;
        }
        axis.run_cell[axis.run_count] = cell;
        axis.run_source[axis.run_count] = column;
        axis.run_weight[axis.run_count] = 1;
        ++axis.runs_per_cell[cell];
        ++axis.run_count;
    }
}

namespace {

template <class Lanes>
RowSpan lay_out(ResamplerWork& work, std::int32_t width, std::int32_t height, const ConversionSettings& settings) {
    const LayoutKey key{width,         height,        settings.area_loop, settings.area,
                        settings.xpos, settings.ypos, Lanes::per_slot,    work.path};
    if (work.laid_out && work.layout_key == key) return work.rows_read;
    const WindowPlacement window = place_window(width, height, settings);
    work.layout_key = key;
    lay_out_axis(work.columns, frame_width, window.step_x, window.radius_x, window.centre_x);
    lay_out_axis(work.rows, frame_height, window.step_y, window.radius_y, window.centre_y);
    choose_slots(work.columns, width, work.slots);
    pad_cell_runs(work.columns, Lanes::per_slot, work.slots);
#if defined(CGREEL_SSE2)
    if (work.path != ResamplerPath::plain) pair_up_cells(work.columns, work.slots);
#endif
    work.rows_read = note_rows_of_output_rows(work);
    work.laid_out = true;
    return work.rows_read;
}

}  // namespace

RowSpan lay_out_window(ResamplerWork& work, std::int32_t width, std::int32_t height,
                       const ConversionSettings& settings) {
    return lay_out<StoredLanes>(work, width, height, settings);
}

RowSpan rows_of_output_row(const ResamplerWork& work, int y) { return work.rows_of_row[y]; }

void resample_output_row(ResamplerWork& work, const PictureRows& rows, int y) {
    const PictureSize size = laid_out_size(work);
    sum_cell_rows(work, StoredRows{&rows}, work.sums, size, work.first_run_of_row[y], y);
    row_means_of<StoredLanes>(work)(work, y);
}

void put_resampled_rows(const ResamplerWork& work, ColorPlanes& planes, ChannelOrder order) {
    put_means(work, planes, order);
}

void resample_window(ResamplerWork& work, ColorPlanes& planes, const ConversionSettings& settings) {
    lay_out<PlaneLanes>(work, planes.width, planes.height, settings);
    average_planes(work, planes);
    put_means(work, planes, ChannelOrder::rgb);
}

}  // namespace cgreel::picture
