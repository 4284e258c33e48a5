// The PICS frame codec: runs, downward chains and gamma-coded skip counts.
#pragma once

#include <cstdint>

#include "common/level_frame.hpp"

namespace cgreel::container {

struct BitWriter {
    std::uint8_t* next_byte;
    std::int16_t bit_count;  // bits waiting in accumulator, 0 to 7
    std::uint16_t accumulator;
};

struct BitReader {
    const std::uint8_t* next_byte;
    const std::uint8_t* end;  // one past the stream's last byte
    std::int16_t bits_left;   // unread bits of the loaded byte, 0 to 8
    std::uint16_t accumulator;
    bool overrun;  // a read past end happened; the bits read as 0
};

BitWriter start_bit_writer(std::uint8_t* destination);
// Appends the low count bits of value (count 0 to 31), most significant first.
void put_bits(BitWriter& writer, std::int32_t value, int count);
// The largest count a gamma code of one 32-bit field holds.
inline constexpr std::int32_t max_gamma_count = (1 << 17) - 3;

// Appends the gamma code of n + 2 without its leading 0 bit; n from 0 to
// max_gamma_count.
void put_gamma(BitWriter& writer, std::int32_t n);

// A negative length is taken as an empty stream.
BitReader start_bit_reader(const std::uint8_t* data, std::int32_t length);
// The next count bits (0 to 31), the first one read the most significant.
std::int32_t get_bits(BitReader& reader, int count);
// The next gamma-coded count, or -1 when the stream ends before the code
// does or the code has too many leading zeros for a 32-bit count.
std::int32_t get_gamma(BitReader& reader);

// The encoder's working copy of the frame being coded.
struct PicsEncoder {
    std::uint8_t work_frame[frame_pixels];
};

// Returns the stream's length in bytes, 4 to 11,264; destination needs room
// for 11,264 bytes. Values 0 to 15 are coded; the frame is left unchanged.
std::int32_t encode_pics_frame(PicsEncoder& encoder, const LevelFrame& frame, std::uint8_t* destination);

// Decodes one stream of length bytes. False when the stream is not sound
// (a step or count past the last pixel, a step or head onto a written
// pixel, or too few bytes); the frame is then only partly meaningful.
// bytes_read is the number of bytes the decoder used, never more than length.
bool decode_pics_frame(const std::uint8_t* data, std::int32_t length, LevelFrame& frame,
                       std::int32_t& bytes_read);

}  // namespace cgreel::container
