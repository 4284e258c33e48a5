/* The PICS frame bitstream.

   The 11,264 pixels are one sequence, i = 128 * row + column. A stretch of
   equal values is a run (runs go on across row ends); its first pixel is the
   run's head. A head is written explicitly, or placed by the chain of an
   earlier explicit head of the same value: each chain step goes one row down
   and at most two columns sideways, following a region's left edge.

   Bits fill each byte from its least significant bit upward; a field of
   several bits goes most significant bit first. The last byte is padded
   with zero bits. A frame's stream is one head record per explicit head, in
   pixel order:

     field        bits        content
     value        4           the head's pixel value, 0 to 15
     chain step   2 or 3      any number, each from the previous position
     end of chain 2           00
     skip count   2k (gamma)  pixels after the head that need no explicit
                              head; absent after the head at pixel 11,263

   Chain codes (stream order) and their steps in the linear index. Row edges
   are not tested, so from the first columns +126 and +127 stay in the same
   row and from the last columns +129 and +130 land two rows down:

     00    end of chain
     01    +128  same column
     100   +126  two columns left
     101   +127  one column left
     110   +129  one column right
     111   +130  two columns right

   Skip count n: with k the largest whole number where 2^k <= n + 2, k - 1
   zero bits, then n + 2 in k + 1 bits (n = 0 is "10", 11,263 takes 26 bits).

   The pixels a skip count covers are run continuations, which repeat the
   pixel before them, and heads a chain has already placed. A frame of one
   value is 4 bytes; no frame needs more than 11,264 (at most 8 bits per
   pixel, 6 for the last one). */
#include "container/pics_codec.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace cgreel::container {
namespace {

constexpr int value_bits = 4;
constexpr int value_mask = (1 << value_bits) - 1;

// Every chain code starts with a two-bit prefix; the sideways ones carry one
// more bit that picks the nearer or the farther column.
constexpr int prefix_bits = 2;
constexpr int chain_end = 0b00;    // 00
constexpr int step_down = 0b01;    // 01   +128
constexpr int steps_left = 0b10;   // 10e  +126 + e
constexpr int steps_right = 0b11;  // 11e  +129 + e
constexpr int step_down_offset = frame_width;
constexpr int steps_left_base = frame_width - 2;
constexpr int steps_right_base = frame_width + 1;

struct ChainStep {
    int offset;
    int code;
    int code_bits;
};

// The encoder's order of preference: straight down, then left to right.
// It decides which of several matching heads a chain follows, so it fixes
// the encoder's output.
constexpr ChainStep chain_steps[] = {
    {step_down_offset, step_down, prefix_bits},
    {steps_left_base, steps_left << 1, prefix_bits + 1},
    {steps_left_base + 1, (steps_left << 1) | 1, prefix_bits + 1},
    {steps_right_base, steps_right << 1, prefix_bits + 1},
    {steps_right_base + 1, (steps_right << 1) | 1, prefix_bits + 1},
};

// In the encoder's work copy: a pixel that needs no explicit head any more.
// In the decoder's output: a pixel not written yet. Never a pixel value.
constexpr std::uint8_t marker = 255;

// A gamma code with more leading zeros carries a count beyond 32 bits.
constexpr int max_gamma_zeros = 29;
constexpr std::int32_t damaged_gamma = -1;

constexpr std::array<std::uint8_t, 256> make_reversed_bytes() {
    std::array<std::uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed |= ((byte >> bit) & 1) << (7 - bit);
        }
        table[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> reversed_bytes = make_reversed_bytes();

// A gamma code of 2k bits goes out as one field of at most 32 bits.
static_assert(std::bit_width(std::uint32_t{max_gamma_count} + 2) - 1 <= 16);
static_assert(frame_pixels - 1 <= max_gamma_count, "every skip count of a frame has its code");

// The low count bits of field in reverse order, count 1 to 32: this turns a
// field written most significant bit first into stream order.
std::uint32_t reverse_low_bits(std::uint32_t field, int count) {
    const std::uint32_t reversed = (std::uint32_t{reversed_bytes[field & 0xFF]} << 24) |
                                   (std::uint32_t{reversed_bytes[(field >> 8) & 0xFF]} << 16) |
                                   (std::uint32_t{reversed_bytes[(field >> 16) & 0xFF]} << 8) |
                                   std::uint32_t{reversed_bytes[field >> 24]};
    return reversed >> (32 - count);
}

// The encoder's every field goes through here; keeping it inlined keeps
// the writer in registers.
[[gnu::always_inline]] inline void write_field(BitWriter& writer, std::uint32_t value, int count) {
    const std::uint32_t field = reverse_low_bits(value, count);
    std::uint64_t held = writer.accumulator | (std::uint64_t{field} << writer.bit_count);
    int held_bits = writer.bit_count + count;
    while (held_bits >= 8) {
        *writer.next_byte++ = static_cast<std::uint8_t>(held);
        held >>= 8;
        held_bits -= 8;
    }
    writer.accumulator = static_cast<std::uint16_t>(held);
    writer.bit_count = static_cast<std::int16_t>(held_bits);
}

// The k - 1 zeros, the 1 and the k bits of n + 2 - 2^k together are n + 2
// written in 2k bits, one field for every count up to max_gamma_count.
[[gnu::always_inline]] inline void write_gamma(BitWriter& writer, std::uint32_t n) {
    const std::uint32_t coded = n + 2;
    const int k = std::bit_width(coded) - 1;
    write_field(writer, coded, 2 * k);
}

// Run continuations need no head of their own: a pixel is marked exactly
// when it equals the pixel before it, across row ends too.
void copy_marking_run_continuations(const LevelFrame& frame, std::uint8_t* work_frame) {
    work_frame[0] = frame.levels[0];
    for (int i = 1; i < frame_pixels; ++i) {
        const std::uint8_t value = frame.levels[i];
        work_frame[i] = value == frame.levels[i - 1] ? marker : value;
    }
}

// Only uncoded heads are unmarked, so a matching candidate is always the
// head of a run that no record has reached yet.
void write_chain(BitWriter& writer, std::uint8_t* work_frame, int head, std::uint8_t value) {
    int position = head;
    for (;;) {
        const ChainStep* taken = nullptr;
        for (const ChainStep& step : chain_steps) {
            const int target = position + step.offset;
            if (target < frame_pixels && work_frame[target] == value) {
                taken = &step;
                break;
            }
        }
        if (taken == nullptr) break;
        write_field(writer, static_cast<std::uint32_t>(taken->code), taken->code_bits);
        position += taken->offset;
        work_frame[position] = marker;
    }
    write_field(writer, chain_end, prefix_bits);
}

// Out of line, so that the head loops around count_markers keep their
// registers; a call there costs more than the byte-wise scan saves.
int count_marker_stretch(const std::uint8_t* pixels, int first, int limit) {
    int position = first;
    for (; position + 8 <= limit; position += 8) {
        std::uint64_t word;
        std::memcpy(&word, pixels + position, sizeof word);
        const std::uint64_t not_marker = ~word;  // a zero byte where the marker is
        if (not_marker != 0) {
            const int zero_bits = std::endian::native == std::endian::little ? std::countr_zero(not_marker)
                                                                             : std::countl_zero(not_marker);
            return position - first + zero_bits / 8;
        }
    }
    while (position < limit && pixels[position] == marker) ++position;
    return position - first;
}

// The number of marker bytes from pixels[first] on, stopping at limit. Most
// heads are followed by no marker at all, but both sides also cross long
// stretches (a uniform frame is one), which are taken eight bytes at a time.
[[gnu::always_inline]] inline int count_markers(const std::uint8_t* pixels, int first, int limit) {
    if (first == limit || pixels[first] != marker) return 0;
    return count_marker_stretch(pixels, first, limit);
}

void flush_bit_writer(BitWriter& writer) {
    if (writer.bit_count != 0) {
        *writer.next_byte++ = static_cast<std::uint8_t>(writer.accumulator);
        writer.accumulator = 0;
        writer.bit_count = 0;
    }
}

void load_next_byte(BitReader& reader) {
    if (reader.next_byte == reader.end) {
        reader.overrun = true;
        reader.accumulator = 0;
    } else {
        reader.accumulator = *reader.next_byte++;
    }
    reader.bits_left = 8;
}

// The decoder's every field goes through here, for the same reason as
// write_field.
[[gnu::always_inline]] inline std::uint32_t read_field(BitReader& reader, int count) {
    std::uint32_t result = 0;
    while (count > 0) {
        if (reader.bits_left == 0) load_next_byte(reader);
        const int taken = count < reader.bits_left ? count : reader.bits_left;
        const std::uint32_t chunk = reader.accumulator & ((1u << taken) - 1);  // at most 8 bits
        result = (result << taken) | (std::uint32_t{reversed_bytes[chunk]} >> (8 - taken));
        reader.accumulator = static_cast<std::uint16_t>(reader.accumulator >> taken);
        reader.bits_left = static_cast<std::int16_t>(reader.bits_left - taken);
        count -= taken;
    }
    return result;
}

// The zeros before the first 1 are counted a loaded byte at a time.
[[gnu::always_inline]] inline std::int32_t read_gamma(BitReader& reader) {
    int zeros = 0;
    for (;;) {
        if (reader.bits_left == 0) load_next_byte(reader);
        if (reader.overrun) return damaged_gamma;
        const int bits_left = reader.bits_left;
        const int run = std::countr_zero(static_cast<unsigned>(reader.accumulator | (1u << bits_left)));
        const int taken = run < bits_left ? run + 1 : bits_left;
        zeros += run;
        reader.accumulator = static_cast<std::uint16_t>(reader.accumulator >> taken);
        reader.bits_left = static_cast<std::int16_t>(bits_left - taken);
        if (zeros > max_gamma_zeros) return damaged_gamma;
        if (run < bits_left) break;
    }
    const std::uint32_t leading_one = 1u << (zeros + 1);
    const auto n = static_cast<std::int32_t>(leading_one + read_field(reader, zeros + 1) - 2);
    return reader.overrun ? damaged_gamma : n;
}

int read_step_offset(BitReader& reader, int prefix) {
    if (prefix == step_down) return step_down_offset;
    const int base = prefix == steps_left ? steps_left_base : steps_right_base;
    return base + static_cast<int>(read_field(reader, 1));
}

bool read_chain(BitReader& reader, std::uint8_t* pixels, int head) {
    const std::uint8_t value = pixels[head];
    int position = head;
    for (;;) {
        const auto prefix = static_cast<int>(read_field(reader, prefix_bits));
        if (prefix == chain_end) return true;
        position += read_step_offset(reader, prefix);
        if (position >= frame_pixels || pixels[position] != marker) return false;
        pixels[position] = value;
    }
}

// Shorter stretches are filled in place rather than through a memset call.
constexpr int long_stretch = 8;

// Unwritten pixels continue the run; a chain-placed head starts a new one.
void fill_covered_pixels(std::uint8_t* pixels, int first, int count, std::uint8_t value) {
    const int end = first + count;
    int position = first;
    while (position < end) {
        const int unwritten = count_markers(pixels, position, end);
        if (unwritten > long_stretch) {
            std::memset(pixels + position, value, static_cast<std::size_t>(unwritten));
            position += unwritten;
        } else {
            for (const int stop = position + unwritten; position < stop; ++position) pixels[position] = value;
        }
        if (position < end) value = pixels[position++];
    }
}

bool read_head_records(BitReader& reader, std::uint8_t* pixels) {
    int head = 0;
    for (;;) {
        if (pixels[head] != marker) return false;  // a chain already placed it
        pixels[head] = static_cast<std::uint8_t>(read_field(reader, value_bits));
        if (!read_chain(reader, pixels, head)) return false;
        const int next = head + 1;
        if (next == frame_pixels) return true;
        const std::int32_t covered = read_gamma(reader);
        if (covered == damaged_gamma || covered > frame_pixels - next) return false;
        fill_covered_pixels(pixels, next, covered, pixels[head]);
        head = next + covered;
        if (head == frame_pixels) return true;
        if (reader.overrun) return false;
    }
}

}  // namespace

BitWriter start_bit_writer(std::uint8_t* destination) { return BitWriter{destination, 0, 0}; }

void put_bits(BitWriter& writer, std::int32_t value, int count) {
    if (count > 0) write_field(writer, static_cast<std::uint32_t>(value), count);
}

void put_gamma(BitWriter& writer, std::int32_t n) { write_gamma(writer, static_cast<std::uint32_t>(n)); }

BitReader start_bit_reader(const std::uint8_t* data, std::int32_t length) {
    const std::int32_t usable = length > 0 ? length : 0;
    return BitReader{data, data + usable, 0, 0, false};
}

std::int32_t get_bits(BitReader& reader, int count) { return static_cast<std::int32_t>(read_field(reader, count)); }

std::int32_t get_gamma(BitReader& reader) { return read_gamma(reader); }

std::int32_t encode_pics_frame(PicsEncoder& encoder, const LevelFrame& frame, std::uint8_t* destination) {
    std::uint8_t* const work_frame = encoder.work_frame;
    copy_marking_run_continuations(frame, work_frame);
    BitWriter writer = start_bit_writer(destination);
    int head = 0;
    for (;;) {
        const std::uint8_t value = work_frame[head];
        write_field(writer, value & value_mask, value_bits);
        work_frame[head] = marker;
        write_chain(writer, work_frame, head, value);
        const int next = head + 1;
        if (next == frame_pixels) break;
        const int covered = count_markers(work_frame, next, frame_pixels);
        write_gamma(writer, static_cast<std::uint32_t>(covered));
        head = next + covered;
        if (head == frame_pixels) break;
    }
    flush_bit_writer(writer);
    return static_cast<std::int32_t>(writer.next_byte - destination);
}

bool decode_pics_frame(const std::uint8_t* data, std::int32_t length, LevelFrame& frame,
                       std::int32_t& bytes_read) {
    std::memset(frame.levels, marker, sizeof frame.levels);
    BitReader reader = start_bit_reader(data, length);
    const bool sound = read_head_records(reader, frame.levels);
    bytes_read = static_cast<std::int32_t>(reader.next_byte - data);
    return sound && !reader.overrun;
}

}  // namespace cgreel::container
