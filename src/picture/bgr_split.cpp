#include "picture/bgr_split.hpp"

#include <bit>
#include <cstring>

#include "picture/picture_rows.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CGREEL_SHUFFLED_SPLIT 1
#include <immintrin.h>
#endif

namespace cgreel::picture {
namespace {

void split_per_pixel(const std::uint8_t* bgr, std::int32_t first, std::int32_t count, std::uint8_t* blue,
                     std::uint8_t* green, std::uint8_t* red) {
    for (std::int32_t x = first; x < count; ++x) {
        blue[x] = bgr[bytes_per_stored_pixel * x];
        green[x] = bgr[bytes_per_stored_pixel * x + 1];
        red[x] = bgr[bytes_per_stored_pixel * x + 2];
    }
}

// Eight BGR pixels are three little-endian words, and each plane's eight
// bytes are moved out of them by shifts and masks into one word stored at
// once: byte stores into three planes, not the reading, would bound the row
// loops. Sixteen such groups go through local arrays, which vectorises at
// -O2 as well.
constexpr std::int32_t group_pixels = 8;
constexpr int groups_per_block = 16;
constexpr std::int32_t block_pixels = group_pixels * groups_per_block;
constexpr int word_bytes = 8;
constexpr bool words_are_little_endian = std::endian::native == std::endian::little;

std::uint64_t word_at(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Byte from of the word as byte to, all other bytes 0.
constexpr std::uint64_t moved(std::uint64_t word, int from, int to) {
    const std::uint64_t shifted = to >= from ? word << (8 * (to - from)) : word >> (8 * (from - to));
    return shifted & std::uint64_t{0xFF} << (8 * to);
}

// Pixel k's byte of a plane is byte 3k + plane of the three words.
void split_word_block(const std::uint8_t* bytes, std::uint8_t* blue, std::uint8_t* green, std::uint8_t* red) {
    std::uint64_t blue_words[groups_per_block];
    std::uint64_t green_words[groups_per_block];
    std::uint64_t red_words[groups_per_block];
    for (int g = 0; g < groups_per_block; ++g) {
        const std::uint8_t* group = bytes + bytes_per_stored_pixel * group_pixels * g;
        const std::uint64_t w0 = word_at(group);
        const std::uint64_t w1 = word_at(group + word_bytes);
        const std::uint64_t w2 = word_at(group + 2 * word_bytes);
        blue_words[g] = moved(w0, 0, 0) | moved(w0, 3, 1) | moved(w0, 6, 2) | moved(w1, 1, 3) | moved(w1, 4, 4) |
                        moved(w1, 7, 5) | moved(w2, 2, 6) | moved(w2, 5, 7);
        green_words[g] = moved(w0, 1, 0) | moved(w0, 4, 1) | moved(w0, 7, 2) | moved(w1, 2, 3) | moved(w1, 5, 4) |
                         moved(w2, 0, 5) | moved(w2, 3, 6) | moved(w2, 6, 7);
        red_words[g] = moved(w0, 2, 0) | moved(w0, 5, 1) | moved(w1, 0, 2) | moved(w1, 3, 3) | moved(w1, 6, 4) |
                       moved(w2, 1, 5) | moved(w2, 4, 6) | moved(w2, 7, 7);
    }
    std::memcpy(blue, blue_words, sizeof blue_words);
    std::memcpy(green, green_words, sizeof green_words);
    std::memcpy(red, red_words, sizeof red_words);
}

// Returns how many pixels it split, a multiple of the block.
std::int32_t split_in_words(const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue, std::uint8_t* green,
                            std::uint8_t* red) {
    std::int32_t x = 0;
    for (; x + block_pixels <= count; x += block_pixels) {
        split_word_block(bgr + bytes_per_stored_pixel * x, blue + x, green + x, red + x);
    }
    return x;
}

#if defined(CGREEL_SHUFFLED_SPLIT)

constexpr std::int32_t shuffle_pixels = 16;
constexpr char none = -128;  // a shuffle index with its top bit set gives 0

// Byte k of a plane is byte 3k + plane of the 48 bytes of 16 pixels: each
// plane takes its bytes from the three 16-byte words through one shuffle a
// word, the other places zero.
struct PlaneShuffle {
    __m128i from_first;
    __m128i from_second;
    __m128i from_third;
};

__attribute__((target("ssse3"))) __m128i gather(const PlaneShuffle& shuffle, __m128i first, __m128i second,
                                                 __m128i third) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, shuffle.from_first),
                                     _mm_shuffle_epi8(second, shuffle.from_second)),
                        _mm_shuffle_epi8(third, shuffle.from_third));
}

__attribute__((target("ssse3"))) std::int32_t split_with_ssse3(const std::uint8_t* bgr, std::int32_t count,
                                                               std::uint8_t* blue, std::uint8_t* green,
                                                               std::uint8_t* red) {
    const PlaneShuffle blue_bytes = {
        _mm_setr_epi8(0, 3, 6, 9, 12, 15, none, none, none, none, none, none, none, none, none, none),
        _mm_setr_epi8(none, none, none, none, none, none, 2, 5, 8, 11, 14, none, none, none, none, none),
        _mm_setr_epi8(none, none, none, none, none, none, none, none, none, none, none, 1, 4, 7, 10, 13)};
    const PlaneShuffle green_bytes = {
        _mm_setr_epi8(1, 4, 7, 10, 13, none, none, none, none, none, none, none, none, none, none, none),
        _mm_setr_epi8(none, none, none, none, none, 0, 3, 6, 9, 12, 15, none, none, none, none, none),
        _mm_setr_epi8(none, none, none, none, none, none, none, none, none, none, none, 2, 5, 8, 11, 14)};
    const PlaneShuffle red_bytes = {
        _mm_setr_epi8(2, 5, 8, 11, 14, none, none, none, none, none, none, none, none, none, none, none),
        _mm_setr_epi8(none, none, none, none, none, 1, 4, 7, 10, 13, none, none, none, none, none, none),
        _mm_setr_epi8(none, none, none, none, none, none, none, none, none, none, 0, 3, 6, 9, 12, 15)};
    std::int32_t x = 0;
    for (; x + shuffle_pixels <= count; x += shuffle_pixels) {
        const std::uint8_t* at = bgr + bytes_per_stored_pixel * x;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + x), gather(blue_bytes, first, second, third));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(green + x), gather(green_bytes, first, second, third));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(red + x), gather(red_bytes, first, second, third));
    }
    return x;
}

#endif

// Returns how many pixels the path split in its blocks.
std::int32_t split_in_blocks(SplitPath path, const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue,
                             std::uint8_t* green, std::uint8_t* red) {
    switch (path) {
    case SplitPath::per_pixel: return 0;
    case SplitPath::words: return split_in_words(bgr, count, blue, green, red);
    case SplitPath::shuffles:
#if defined(CGREEL_SHUFFLED_SPLIT)
        return split_with_ssse3(bgr, count, blue, green, red);
#else
        return 0;
#endif
    }
    return 0;
}

}  // namespace

bool split_path_available(SplitPath path) {
    switch (path) {
    case SplitPath::per_pixel: return true;
    case SplitPath::words: return words_are_little_endian;
    case SplitPath::shuffles:
#if defined(CGREEL_SHUFFLED_SPLIT)
        return __builtin_cpu_supports("ssse3") != 0;
#else
        return false;
#endif
    }
    return false;
}

SplitPath fastest_split_path() {
    if (split_path_available(SplitPath::shuffles)) return SplitPath::shuffles;
    return split_path_available(SplitPath::words) ? SplitPath::words : SplitPath::per_pixel;
}

void split_bgr(SplitPath path, const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue, std::uint8_t* green,
               std::uint8_t* red) {
    const std::int32_t split = split_in_blocks(path, bgr, count, blue, green, red);
    split_per_pixel(bgr, split, count, blue, green, red);
}

}  // namespace cgreel::picture
