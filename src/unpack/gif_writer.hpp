// Frames as an animated GIF: one 128 x 88 image per frame in the 13 greys,
// or one a whole number of times as large, looping forever.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/level_frame.hpp"
#include "platform/files.hpp"
#include "unpack/picture_scale.hpp"

namespace cgreel::unpack {

// GIF's LZW codes are at most 12 bits wide.
inline constexpr int gif_max_codes = 4096;
// The colour table has 16 entries, the smallest power of two above the 13
// levels; a pixel is an index into it.
inline constexpr int gif_colour_count = 16;
inline constexpr std::size_t gif_block_bytes = 64 * 1024;
// The most data bytes one sub-block holds; its length byte goes before them.
inline constexpr int gif_sub_block_bytes = 255;

// The writer's working set, made once by the caller and reused for every
// animation. Nothing in it needs to be initialised beforehand.
struct GifWriter {
    // The LZW dictionary as a trie: the code of the string made of code's
    // string followed by pixel, or 0 while there is none (0 is a single-pixel
    // string, never an extension of one).
    std::uint16_t extension[gif_max_codes][gif_colour_count];
    // The next code the dictionary hands out, and the width codes are
    // written with until then.
    std::uint32_t next_code;
    std::uint32_t code_width;
    // Codes are packed least significant bit first; bits not yet a whole
    // byte wait here.
    std::uint32_t pending_bits;
    std::uint32_t pending_bit_count;
    // The sub-block being filled, then the output going out to the file.
    std::uint8_t sub_block[gif_sub_block_bytes];
    std::uint32_t sub_block_used;
    std::uint8_t block[gif_block_bytes];
    std::size_t block_used;
    // The palette indices of one row of an enlarged frame.
    std::uint8_t wide_row[frame_width * max_scale];
};

// The frame rates a GIF can carry: its delays are whole hundredths of a
// second, and viewers show a delay shorter than 2 hundredths as 10.
inline constexpr int gif_min_frames_per_second = 1;
inline constexpr int gif_max_frames_per_second = 50;

// Writes count frames (count >= 1; the same frame may be given more than
// once) as an animated GIF89a that loops forever, frame i shown for
// delays[i] hundredths of a second, every pixel a square of scale x scale
// (min_scale to max_scale). Levels above the darkest are written as the
// darkest.
platform::WriteResult write_animation_gif(GifWriter& writer, platform::FileLayer& files, const char* path,
                                          const LevelFrame* const* frames, const std::uint16_t* delays, int count,
                                          int scale);

// The delays of count frames at frames_per_second (1 to 50; others are taken
// as the nearest of those), in hundredths of a second. Frame k ends at
// 100 k / frames_per_second hundredths rounded to the nearest, halves
// upwards, so that the delays alternate and the animation keeps the rate.
void gif_delays_for(int frames_per_second, int count, std::uint16_t* delays);

}  // namespace cgreel::unpack
