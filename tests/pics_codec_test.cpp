/*
 * Checks the PICS codec from single bits up to whole frames, and its behaviour on damaged input.
 * The bit tests drive BitWriter and BitReader directly and compare them with strings of '0' and
 * '1' characters. The frame tests build a LevelFrame, encode it into a buffer of frame_pixels
 * bytes, and compare the result with known bytes or decode it and compare pixels. The damage tests
 * pass shortened, hand-built or altered streams to the decoder and check its verdict and how many
 * bytes it says it read. All calls to encode share one encoder object, so a result must not depend
 * on the frames encoded before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/limits.hpp"
#include "container/pics_codec.hpp"
#include "pics_stream_bits.hpp"

namespace {

using cgreel::frame_pixels;
using cgreel::frame_width;
using cgreel::LevelFrame;
namespace codec = cgreel::container;
using Bytes = std::vector<std::uint8_t>;

using pics_stream::gamma;
using pics_stream::pack_stream_bits;
using pics_stream::stream_bits;

std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// Later entries win when an index is repeated. Indices are not checked, so they must lie in 0 to
// frame_pixels - 1.
std::unique_ptr<LevelFrame> frame_of(std::uint8_t background,
                                     const std::vector<std::pair<int, std::uint8_t>>& pixels = {}) {
    auto frame = std::make_unique<LevelFrame>();
    for (auto& level : frame->levels) level = background;
    for (auto [index, value] : pixels) frame->levels[index] = value;
    return frame;
}

// Neighbouring pixels always differ here, so every pixel starts a new run. The chain steps +126 to
// +130 leave remainders 5 to 9 modulo 11, never 0, so no step lands on an equal level and no chain
// can form.
std::unique_ptr<LevelFrame> frame_mod_11() {
    auto frame = std::make_unique<LevelFrame>();
    for (int i = 0; i < frame_pixels; ++i) frame->levels[i] = static_cast<std::uint8_t>(i % 11);
    return frame;
}

// Bands running down and to the left, one row-step per row: every head
// below row 0 is placed by a +127 chain step.
std::unique_ptr<LevelFrame> diagonal_bands() {
    auto frame = std::make_unique<LevelFrame>();
    for (int i = 0; i < frame_pixels; ++i) {
        // Column plus row is constant along a band. The edge at column 16 of row 0 (16 / 16 = 1)
        // sits at column 15 of row 1, which is 127 indices later. The largest sum, 127 + 87 = 214,
        // gives 13, which wraps to level 0.
        frame->levels[i] = static_cast<std::uint8_t>((i % frame_width + i / frame_width) / 16 % 13);
    }
    return frame;
}

// Independent values, or rows that repeat the row above shifted by up to two
// columns with new runs now and then: the second kind makes long chains.
std::unique_ptr<LevelFrame> random_frame(int value_count, bool drifting, unsigned seed) {
    // A fixed seed repeats the same frame on one standard library, but uniform_int_distribution
    // may give other values on another, so no expected bytes should be tied to these frames.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, value_count - 1);
    std::uniform_int_distribution<int> shift(-2, 2);
    std::uniform_int_distribution<int> percent(0, 99);
    auto frame = std::make_unique<LevelFrame>();
    for (int i = 0; i < frame_pixels; ++i) {
        const int column = i % frame_width;
        int level = value(random);
        if (drifting && i >= frame_width && percent(random) < 90) {
            // Even a shift of +2 gives i - 126, a pixel already filled in. Only the start of row 1
            // can go negative, for example 128 - 128 - 2 = -2, and the next statement clamps that
            // to 0.
            const int source = i - frame_width + shift(random);
            // Column 0 always copies from above, since its left neighbour in index order is the
            // end of the previous row. Elsewhere the choice between above and left is even, and
            // copying left lengthens the current run.
            level = column == 0 || percent(random) < 50 ? frame->levels[source < 0 ? 0 : source]
                                                        : frame->levels[i - 1];
        }
        frame->levels[i] = static_cast<std::uint8_t>(level);
    }
    return frame;
}

Bytes encode(const LevelFrame& frame) {
    // The buffer must hold the longest stream before encoding starts, because the encoder gets
    // only a pointer and no size. It is cut to the returned length afterwards.
    Bytes stream(frame_pixels);
    // One encoder serves the whole test program, so state left over from an earlier frame would
    // show up as different bytes. The sharing also means encode must not run on two threads at
    // once.
    static const auto encoder = std::make_unique<codec::PicsEncoder>();
    stream.resize(static_cast<std::size_t>(codec::encode_pics_frame(*encoder, frame, stream.data())));
    return stream;
}

struct Decoded {
    bool sound;
    std::int32_t bytes_read;
    std::unique_ptr<LevelFrame> frame;
};

// The stream sits in a buffer of exactly its own size, so a read past it is
// caught by the sanitizer build.
Decoded decode(const Bytes& stream, std::int32_t length) {
    // A negative length gives an empty buffer, yet the decoder still receives the negative number
    // itself. A length above stream.size() is not allowed, as the copy would run past the source.
    Bytes exact(stream.begin(), stream.begin() + (length < 0 ? 0 : length));
    // Starting bytes_read at -1 lets a decoder that never sets it be told apart from one that
    // reports 0 bytes.
    Decoded result{false, -1, std::make_unique<LevelFrame>()};
    result.sound = codec::decode_pics_frame(exact.data(), length, *result.frame, result.bytes_read);
    return result;
}

Decoded decode(const Bytes& stream) { return decode(stream, static_cast<std::int32_t>(stream.size())); }

bool same_frame(const LevelFrame& a, const LevelFrame& b) {
    return std::equal(std::begin(a.levels), std::end(a.levels), std::begin(b.levels));
}

// The ASSERT lines return from this helper only, so the calling test carries on after such a
// failure.
void expect_round_trip(const LevelFrame& frame) {
    const LevelFrame before = frame;
    const Bytes stream = encode(frame);
    // A uniform frame takes exactly 4 bytes: 4 bits of level, 2 bits to end the chain and a 26-bit
    // gamma code for 11263, 32 bits in all.
    ASSERT_GE(stream.size(), 4u);
    ASSERT_LE(stream.size(), static_cast<std::size_t>(frame_pixels));
    EXPECT_TRUE(same_frame(frame, before)) << "the encoder changed its input";
    // Encoding again with the same shared encoder shows that the first call left nothing behind
    // that alters the second.
    EXPECT_EQ(encode(frame), stream) << "the same frame gave other bytes";
    const Decoded decoded = decode(stream);
    EXPECT_TRUE(decoded.sound);
    EXPECT_EQ(decoded.bytes_read, static_cast<std::int32_t>(stream.size()));
    EXPECT_TRUE(same_frame(*decoded.frame, frame));
}

// ---- bit input and output ----

struct Field {
    // Bits above the lowest count bits may be set; the writer is expected to drop them, as with
    // 0xFFFF in a 4-bit field giving 0x0F.
    std::int32_t value;
    int count;
};

struct BitOrderCase {
    std::vector<Field> fields;
    Bytes bytes;
};

TEST(PicsBits, FieldsGoMostSignificantFirstIntoBytesFromTheLowBitUp) {
    // For example, 0b1011 is sent as 1, 0, 1, 1 into bits 0, 1, 2 and 3 of the byte, which makes
    // 0b1101 or 0x0D. A field of count 0 adds nothing, and fields run across byte borders without
    // padding.
    const BitOrderCase cases[] = {
        {{{1, 1}}, {0x01}},
        {{{0b1011, 4}}, {0x0D}},
        {{{0, 3}, {1, 1}}, {0x08}},
        {{{0xC1, 8}}, {0x83}},
        {{{0b101, 3}, {0b11110000, 8}}, {0x7D, 0x00}},
        {{{0x7FFFFFFF, 31}}, {0xFF, 0xFF, 0xFF, 0x7F}},
        {{{9, 0}, {1, 1}}, {0x01}},
        {{{0xFFFF, 4}}, {0x0F}},
    };
    for (const BitOrderCase& c : cases) {
        // The 0xEE filler exposes a byte that the writer counts as written but never stores.
        Bytes buffer(8, 0xEE);
        codec::BitWriter writer = codec::start_bit_writer(buffer.data());
        for (Field f : c.fields) codec::put_bits(writer, f.value, f.count);
        // The writer keeps an unfinished byte in its accumulator, so the last partial byte has to
        // be stored by hand. Without this step the final one to seven bits would be lost.
        if (writer.bit_count != 0) *writer.next_byte++ = static_cast<std::uint8_t>(writer.accumulator);
        buffer.resize(static_cast<std::size_t>(writer.next_byte - buffer.data()));
        EXPECT_EQ(buffer, c.bytes);

        codec::BitReader reader = codec::start_bit_reader(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        for (Field f : c.fields) {
            // The expected value is masked to count bits because the surplus bits never reached
            // the stream. A count of 0 gives mask 0, so the read must return 0.
            EXPECT_EQ(codec::get_bits(reader, f.count), f.value & static_cast<std::int32_t>((1u << f.count) - 1));
        }
        EXPECT_FALSE(reader.overrun);
    }
}

TEST(PicsBits, RandomFieldsMatchABitStringModel) {
    std::mt19937 random(7);
    std::vector<Field> fields;
    std::string bits;
    for (int i = 0; i < 2000; ++i) {
        // Counts stay in 0 to 31, which keeps values non-negative in an int32_t and keeps the
        // shift in the mask below the width of unsigned.
        const int count = static_cast<int>(random() % 32);
        const auto value = static_cast<std::int32_t>(random() & ((1u << count) - 1));
        fields.push_back({value, count});
        for (int b = count - 1; b >= 0; --b) bits += ((value >> b) & 1) ? '1' : '0';
    }
    const Bytes expected = pack_stream_bits(bits);
    Bytes buffer(expected.size() + 8);
    codec::BitWriter writer = codec::start_bit_writer(buffer.data());
    for (Field f : fields) codec::put_bits(writer, f.value, f.count);
    if (writer.bit_count != 0) *writer.next_byte++ = static_cast<std::uint8_t>(writer.accumulator);
    buffer.resize(static_cast<std::size_t>(writer.next_byte - buffer.data()));
    EXPECT_EQ(buffer, expected);

    codec::BitReader reader = codec::start_bit_reader(expected.data(), static_cast<std::int32_t>(expected.size()));
    for (Field f : fields) ASSERT_EQ(codec::get_bits(reader, f.count), f.value);
    // The reader must end exactly at the end of the data, neither fetching a byte too many nor
    // leaving one unread.
    EXPECT_EQ(reader.next_byte, expected.data() + expected.size());
    EXPECT_FALSE(reader.overrun);
}

TEST(PicsBits, ReadingPastTheStreamGivesZerosAndFlagsOverrun) {
    const Bytes one = {0xFF};
    codec::BitReader reader = codec::start_bit_reader(one.data(), 1);
    EXPECT_EQ(codec::get_bits(reader, 8), 0xFF);
    EXPECT_FALSE(reader.overrun);
    // All 8 bits are used up, so these 3 bits lie wholly past the end. The overrun flag is what
    // tells them from real zeros, and next_byte must stay at the end.
    EXPECT_EQ(codec::get_bits(reader, 3), 0);
    EXPECT_TRUE(reader.overrun);
    EXPECT_EQ(reader.next_byte, one.data() + 1);
}

TEST(PicsBits, GammaCodes) {
    // A code is k zeros, a 1, then k + 1 value bits v, and stands for 2^(k+1) - 2 + v. For 11263,
    // k is 12 and v is 3073, so 8190 + 3073 = 11263 in 26 bits.
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "10"},         {1, "11"},         {2, "0100"},       {5, "0111"},
        {6, "001000"},     {13, "001111"},    {14, "00010000"},  {29, "00011111"},
        {30, "0000100000"}, {11263, "000000000000" "1" "0110000000001"},
    };
    for (const auto& [n, code] : cases) {
        // The helper is checked against the literal codes first, because later tests build their
        // streams with it.
        EXPECT_EQ(gamma(n), code) << "test helper, n = " << n;
        Bytes buffer(8);
        codec::BitWriter writer = codec::start_bit_writer(buffer.data());
        codec::put_gamma(writer, n);
        // The length is taken before the partial byte is stored and compared as well as the bits,
        // since zero padding could otherwise hide a code of the wrong length.
        const int bit_count = static_cast<int>(writer.next_byte - buffer.data()) * 8 + writer.bit_count;
        if (writer.bit_count != 0) *writer.next_byte = static_cast<std::uint8_t>(writer.accumulator);
        EXPECT_EQ(stream_bits(buffer, bit_count), code) << "n = " << n;

        const Bytes packed = pack_stream_bits(code);
        codec::BitReader reader = codec::start_bit_reader(packed.data(), static_cast<std::int32_t>(packed.size()));
        EXPECT_EQ(codec::get_gamma(reader), n);
        EXPECT_FALSE(reader.overrun);
    }
}

TEST(PicsBits, DamagedGammaCodesReadAsMinusOne) {
    // The limit lies in the run of zeros: 29 are accepted, 30 are refused. With 29 zeros and all
    // value bits set, the result is 2^30 - 2 + 2^30 - 1 = 0x7FFFFFFD.
    const std::pair<std::string, std::int32_t> cases[] = {
        {"", -1},
        {"0000000", -1},                                        // ends before its 1
        {"0000001", -1},                                        // ends inside its value bits
        {repeat("0", 30) + "1" + repeat("0", 31), -1},          // beyond 32 bits
        {repeat("0", 29) + "1" + repeat("1", 30), 0x7FFFFFFD},  // the largest count
    };
    for (const auto& [bits, expected] : cases) {
        const Bytes packed = pack_stream_bits(bits);
        codec::BitReader reader = codec::start_bit_reader(packed.data(), static_cast<std::int32_t>(packed.size()));
        EXPECT_EQ(codec::get_gamma(reader), expected) << bits;
    }
}

// ---- known streams ----

struct KnownStream {
    const char* name;
    std::uint8_t background;
    std::vector<std::pair<int, std::uint8_t>> pixels;
    Bytes stream;
};

TEST(PicsCodec, KnownFramesGiveKnownStreams) {
    // The index of column 0 in the last row: 11264 - 128 = 11136. A skip count of 11135 from pixel
    // 0 therefore puts the next head here, as 0 + 11135 + 1 = 11136.
    const int last_row = frame_pixels - frame_width;
    // A single odd pixel makes two run starts, one for itself and one where the background
    // resumes, so each case holds a second chain or head for level 0. A head on the last pixel is
    // followed by no skip count, which is why "last pixel differs" ends right after its chain.
    const KnownStream cases[] = {
        {"worked example", 0, {{3, 7}, {131, 7}, {260, 7}}, {0x80, 0xB8, 0x23, 0x70, 0x00, 0x40, 0xFD, 0x0B}},
        {"uniform 5", 5, {}, {0x0A, 0x00, 0x34, 0x80}},
        {"uniform 0", 0, {}, {0x00, 0x00, 0x34, 0x80}},
        {"uniform 12", 12, {}, {0x03, 0x00, 0x34, 0x80}},
        {"last pixel differs", 0, {{frame_pixels - 1, 9}}, {0x00, 0x00, 0x34, 0x00, 0x09}},
        {"+126 within row 0", 0, {{0, 7}, {126, 7}}, {0x1E, 0x82, 0x00, 0x00, 0x0D, 0x00}},
        {"+129 from column 127 to row 2", 0, {{127, 7}, {256, 7}},
         {0xE0, 0x00, 0x02, 0x7C, 0x00, 0x40, 0x1D, 0x04}},
        // Only +127 is left from column 0 of the last row.
        {"+127 within the last row", 0, {{last_row, 7}, {frame_pixels - 1, 7}},
         pack_stream_bits("0000 00 " + gamma(11135) + " 0111 101 00 " + gamma(0) + " 0000 00 " + gamma(126))},
        {"+126 twice within the last row", 0, {{last_row, 7}, {frame_pixels - 2, 7}},
         pack_stream_bits("0000 00 " + gamma(11135) + " 0111 100 00 " + gamma(0) + " 0000 100 00 " +
                          gamma(126))},
    };
    for (const KnownStream& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = frame_of(c.background, c.pixels);
        EXPECT_EQ(encode(*frame), c.stream);
        expect_round_trip(*frame);
    }
}

TEST(PicsCodec, WorkedExampleBitsInStreamOrder) {
    const Bytes stream = encode(*frame_of(0, {{3, 7}, {131, 7}, {260, 7}}));
    // The bits read 0000 00, skip 0100 (2) to pixel 3, then 0111 with steps 01 (+128) to 131 and
    // 110 (+129) to 260, and 00. Skip 10 (0) leads to pixel 4, where 0000 takes the same two steps
    // to 132 and 261. The last skip, 11259, ends the frame: 4 + 11259 + 1 = 11264.
    EXPECT_EQ(stream_bits(stream, 60), "000000010001110111000100000011100000000000000010101111111101");
    EXPECT_EQ(stream_bits(stream, 64).substr(60), "0000");
}

TEST(PicsCodec, FrameOfIMod11TakesTheWholeBound) {
    const auto frame = frame_mod_11();
    const Bytes stream = encode(*frame);
    // Each pixel costs 4 bits of level, 2 to end its chain and 2 for a skip of 0, except that the
    // last has no skip: 11264 * 8 - 2 = 90,110 bits.
    EXPECT_EQ(stream.size(), static_cast<std::size_t>(frame_pixels));
    // Bytes fill from the low bit up, so the unused bits are the top two of the last byte.
    EXPECT_EQ(stream.back() >> 6, 0) << "90,110 bits leave two bits of padding";
    expect_round_trip(*frame);
}

// ---- round trips ----

TEST(PicsCodec, RandomFramesRoundTrip) {
    // Two levels give many chances for equal levels to chain, while 16 uses the full 4-bit range.
    // Each kind runs both with independent pixels and with drifting rows.
    const struct {
        int value_count;
        bool drifting;
    } kinds[] = {{2, false}, {3, false}, {13, false}, {16, false}, {2, true}, {3, true}, {13, true}, {16, true}};
    for (auto kind : kinds) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << kind.value_count << " values, drifting " << kind.drifting
                                            << ", seed " << seed);
            expect_round_trip(*random_frame(kind.value_count, kind.drifting, seed));
        }
    }
}

// ---- damaged streams ----

TEST(PicsDamaged, EveryTruncationFailsWithinItsBytes) {
    const std::unique_ptr<LevelFrame> frames[] = {
        frame_of(0, {{3, 7}, {131, 7}, {260, 7}}),
        frame_of(0, {{127, 7}, {256, 7}}),
        random_frame(3, true, 5),
        diagonal_bands(),
    };
    for (const auto& frame : frames) {
        const Bytes stream = encode(*frame);
        // The full length is left out because it decodes soundly. Each shorter prefix must fail,
        // so the last byte of a stream always carries bits that the decoder needs.
        for (std::int32_t length = 0; length < static_cast<std::int32_t>(stream.size()); ++length) {
            const Decoded decoded = decode(stream, length);
            EXPECT_FALSE(decoded.sound) << "length " << length;
            EXPECT_LE(decoded.bytes_read, length);
        }
    }
}

struct DamagedStream {
    const char* name;
    std::string bits;
    // The verdict expected from the decoder; some of these streams are valid and mark the near
    // side of a limit.
    bool sound;
};

TEST(PicsDamaged, HandBuiltStreams) {
    // From a head at p, a skip count n leads to p + n + 1, which may equal 11264 but not exceed
    // it. Pixels already placed by a chain are counted too: 1 + 11262 + 1 ends the frame even
    // though pixel 128 is taken. A head or step may not land on such a pixel, so 0 + 127 + 1 = 128
    // fails. Steps down stop at 87 * 128 = 11136, since 88 * 128 is already 11264.
    const DamagedStream cases[] = {
        {"one head covering the frame", "0000 00 " + gamma(11263), true},
        {"skip count one past the end", "0000 00 " + gamma(11264), false},
        {"skip count far past the end", "0000 00 " + gamma(1'000'000), false},
        {"87 steps down reach the last row", "0000 " + repeat("01", 87) + " 00 " + gamma(11263), true},
        {"88 steps down leave the frame", "0000 " + repeat("01", 88) + " 00 " + gamma(11263), false},
        {"last pixel steps down", "0000 00 " + gamma(11262) + " 1001 01 00", false},
        {"last pixel steps +130", "0000 00 " + gamma(11262) + " 1001 111 00", false},
        {"step onto a chain-placed pixel", "0000 01 00 " + gamma(0) + " 0001 101 00 " + gamma(11262), false},
        {"head on a chain-placed pixel", "0000 01 00 " + gamma(127) + " 0001 00 " + gamma(11135), false},
        {"skip count over a chain-placed pixel", "0000 01 00 " + gamma(0) + " 0001 00 " + gamma(11262), true},
        {"gamma code too long", "0000 00 " + repeat("0", 40) + "1", false},
        {"ends inside a skip count", "0000 00 0000", false},
        {"ends after a chain", "0000 01 01 01", false},
    };
    for (const DamagedStream& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = pack_stream_bits(c.bits);
        const Decoded decoded = decode(stream);
        EXPECT_EQ(decoded.sound, c.sound);
        EXPECT_LE(decoded.bytes_read, static_cast<std::int32_t>(stream.size()));
    }
}

TEST(PicsDamaged, NegativeOrZeroLengthReadsNothing) {
    const Bytes stream = encode(*frame_of(5));
    // The pointer leads to a valid stream, so only the length can cause the refusal.
    for (std::int32_t length : {0, -1, -11264}) {
        LevelFrame frame;
        // Starting at -1 proves that the decoder writes 0 itself, even when it refuses at once.
        std::int32_t bytes_read = -1;
        EXPECT_FALSE(codec::decode_pics_frame(stream.data(), length, frame, bytes_read));
        EXPECT_EQ(bytes_read, 0);
    }
}

// Every byte of a valid stream replaced by its complement, 0, 255 and each
// single bit flip: the decoder returns, stays within the bytes, and a stream
// it calls sound fills every pixel with a 4-bit value.
TEST(PicsDamaged, EveryByteMutationDecodesCleanly) {
    const Bytes original = encode(*diagonal_bands());
    for (std::size_t at = 0; at < original.size(); ++at) {
        // A replacement can equal the original byte, for example 0x00 over a zero, so some of
        // these streams are unchanged and decode soundly.
        std::vector<std::uint8_t> replacements = {static_cast<std::uint8_t>(~original[at]), 0x00, 0xFF};
        for (int bit = 0; bit < 8; ++bit) replacements.push_back(static_cast<std::uint8_t>(original[at] ^ (1 << bit)));
        for (std::uint8_t replacement : replacements) {
            Bytes mutated = original;
            mutated[at] = replacement;
            const Decoded decoded = decode(mutated);
            ASSERT_LE(decoded.bytes_read, static_cast<std::int32_t>(mutated.size()));
            // After a refusal the frame's pixels are not checked, so callers cannot rely on this
            // test for their contents.
            if (!decoded.sound) continue;
            for (std::uint8_t level : decoded.frame->levels) ASSERT_LE(level, 15);
        }
    }
}

}  // namespace
