#include "picture/bgr_split.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CGREEL_SHUFFLED_SPLIT 1
#include <immintrin.h>
#endif

namespace cgreel::picture {

#if defined(CGREEL_SHUFFLED_SPLIT)
namespace {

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
        const std::uint8_t* at = bgr + 3 * x;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + x), gather(blue_bytes, first, second, third));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(green + x), gather(green_bytes, first, second, third));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(red + x), gather(red_bytes, first, second, third));
    }
    return x;
}

bool processor_shuffles_bytes() {
    static const bool ssse3 = __builtin_cpu_supports("ssse3") != 0;
    return ssse3;
}

}  // namespace
#endif

std::int32_t split_bgr_shuffled(const std::uint8_t* bgr, std::int32_t count, std::uint8_t* blue, std::uint8_t* green,
                                std::uint8_t* red) {
#if defined(CGREEL_SHUFFLED_SPLIT)
    if (processor_shuffles_bytes()) return split_with_ssse3(bgr, count, blue, green, red);
#else
    (void)bgr;
    (void)count;
    (void)blue;
    (void)green;
    (void)red;
#endif
    return 0;
}

}  // namespace cgreel::picture
