// JPEG pictures shown as their EXIF orientation says: the tag as read from
// EXIF data built byte by byte, the planes a load fills against libjpeg's
// stored picture turned by EXIF's own definitions, the header look, the
// conversion and --check.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder_oracles.hpp"
#include "fuzz/picture_fuzz_input.hpp"
#include "picture/exif_orientation.hpp"
#include "picture_bmp_builder.hpp"
#include "png_builder.hpp"
#include "test_support.hpp"

namespace {

using namespace picture_test;
using cgreel::testing::ScratchDir;
using cgreel::testing::write_file;
using decoder_oracles::OracleResult;

// ------------------------------------------------------------ EXIF data

constexpr std::uint16_t orientation_tag = 0x0112;
constexpr std::uint16_t make_tag = 0x010F;
constexpr std::uint16_t ascii_type = 2;
constexpr std::uint16_t short_type = 3;
constexpr std::uint16_t long_type = 4;
constexpr std::uint16_t tiff_magic = 42;
constexpr std::size_t tiff_header_bytes = 8;
constexpr std::size_t entry_count_bytes = 2;
constexpr std::size_t entry_bytes = 12;
// The length field of a JPEG segment is 16 bits wide and counts its own two bytes, which leaves
// 65535 - 2 bytes for the data.
constexpr std::size_t most_segment_data = 65533;
// The explicit length keeps the two zero bytes; built from the literal alone, the string would
// stop at the first of them and be four bytes long.
const std::string exif_signature("Exif\0\0", 6);

// One 12-byte directory entry. The value field is kept as two 16-bit halves because a single SHORT
// fills only its first two bytes, so a test can put something else in the rest. Each half is
// written in the file's byte order on its own.
struct IfdEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint16_t value;     // the first two bytes of the value field
    std::uint16_t rest = 0;  // its last two
};

IfdEntry orientation(std::uint16_t value) { return {orientation_tag, short_type, 1, value}; }

// The data of an APP1 segment: the signature, the TIFF header, IFD0.
struct ExifFields {
    // Any order but "MM" has its numbers written little-endian, so the cases with a wrong mark are
    // otherwise well-formed "II" data.
    std::string order = "II";
    std::vector<IfdEntry> entries = {};
    std::uint16_t magic = tiff_magic;
    std::size_t filler = 0;                          // bytes between the TIFF header and IFD0
    std::optional<std::uint32_t> stated_ifd0 = {};   // when the header points elsewhere
    std::optional<std::uint16_t> stated_count = {};  // when IFD0 says it has other than its entries
    std::optional<std::size_t> cut = {};             // the TIFF data ends after this many bytes
    std::string signature = exif_signature;
};

// Appends the low `bytes` bytes of the value. 0x0112 in two bytes becomes 01 12 when big-endian
// (shifts 8, 0) and 12 01 when little-endian (shifts 0, 8). Higher bits are dropped without
// notice.
void put_number(Bytes& out, std::uint32_t value, int bytes, bool big_endian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (big_endian ? bytes - 1 - i : i);
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Writes the TIFF part first and puts the signature before it at the end, because offsets and
// `cut` count from the TIFF header and not from the start of the segment. The stated fields change
// only what the numbers claim; the bytes stay where they are. Nothing follows the last entry, so
// data with one entry ends exactly where that entry does.
Bytes exif_data(const ExifFields& f) {
    const bool big = f.order == "MM";
    Bytes tiff(f.order.begin(), f.order.end());
    put_number(tiff, f.magic, 2, big);
    // IFD0 really starts here: at 8 without filler, at 28 with 20 bytes of it.
    const auto ifd0 = static_cast<std::uint32_t>(tiff_header_bytes + f.filler);
    put_number(tiff, f.stated_ifd0.value_or(ifd0), 4, big);
    tiff.insert(tiff.end(), f.filler, 0xA5);
    put_number(tiff, f.stated_count.value_or(static_cast<std::uint16_t>(f.entries.size())), 2, big);
    for (const IfdEntry& e : f.entries) {
        put_number(tiff, e.tag, 2, big);
        put_number(tiff, e.type, 2, big);
        put_number(tiff, e.count, 4, big);
        put_number(tiff, e.value, 2, big);
        put_number(tiff, e.rest, 2, big);
    }
    // The cut comes after everything is written, so that it can fall inside the header or an
    // entry. It has to be no larger than what was written, since resize would otherwise add zeros.
    if (f.cut) tiff.resize(*f.cut);
    Bytes data(f.signature.begin(), f.signature.end());
    data.insert(data.end(), tiff.begin(), tiff.end());
    return data;
}

Bytes exif_of(int value, const std::string& order = "II") {
    return exif_data({.order = order, .entries = {orientation(static_cast<std::uint16_t>(value))}});
}

Bytes xmp_data() {
    // The length of 29 takes in the zero byte that ends the XMP signature. The text that follows
    // names an orientation of 6, so a reader that took this segment for orientation data would
    // give itself away by turning the picture.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><tiff:Orientation>6</tiff:Orientation></x:xmpmeta>";
    return Bytes(xmp.begin(), xmp.end());
}

// The JPEG with an APP1 segment of each data, in order, right after SOI.
Bytes with_app1(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // SOI is the first two bytes of a JPEG, so the new segments come ahead of whatever the encoder
    // wrote after it.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& data : segments) {
        out.insert(out.end(), {0xFF, 0xE1});
        // The length counts its own two bytes and is big-endian in a JPEG, whichever order the
        // TIFF data inside uses. An empty data vector gives a length of 2; data may hold at most
        // most_segment_data bytes, or the length would lose its high bits.
        put_number(out, static_cast<std::uint32_t>(data.size() + 2), 2, true);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// For an empty vector the pointer may be null while the size is 0; the case "nothing" passes just
// that.
int orientation_of(const Bytes& data) { return cgreel::picture::orientation_of_exif(data.data(), data.size()); }

// ------------------------------------------------------------ the tag

struct TagCase {
    const char* name;
    Bytes data;
    int expected;
};

TEST(ExifOrientation, EachValueInEitherByteOrder) {
    for (const std::string order : {"II", "MM"}) {
        for (int value = 1; value <= 8; ++value) {
            EXPECT_EQ(orientation_of(exif_of(value, order)), value) << order << " " << value;
        }
    }
}

// Orientation 1 is the answer whenever the tag can't be used. The broken cases mostly carry an
// otherwise valid 6, so that a check left out of the reader shows as 6 instead of 1.
TEST(ExifOrientation, WhereTheTagIsFoundAndWhenItIsBroken) {
    // IFD0 with one entry, right after the header, ends here.
    constexpr std::size_t one_entry_end = tiff_header_bytes + entry_count_bytes + entry_bytes;
    // Four ASCII bytes fit into the value field itself, so this entry points to no data elsewhere.
    const IfdEntry make = {make_tag, ascii_type, 4, 0x4361, 0x6E00};
    // one_entry_end is 8 + 2 + 12 = 22. A cut at 22 keeps the entry whole; one at 16 leaves its
    // tag, its type and half its count. An IFD0 at 22 has no byte of its entry count and one at 21
    // has a single byte. At 2^32 - 1, adding 2 in 32 bits wraps round to 1, so a bounds check done
    // that way would pass. Magic 0x2A00 written little-endian gives the bytes 00 2A, which is 42
    // read big-endian.
    const TagCase cases[] = {
        {"another tag before it", exif_data({.entries = {make, orientation(6)}}), 6},
        {"IFD0 further on", exif_data({.entries = {orientation(6)}, .filler = 20}), 6},
        {"only the value field's first two bytes",
         exif_data({.order = "MM", .entries = {{orientation_tag, short_type, 1, 6, 3}}}), 6},
        {"the entry ending with the segment", exif_data({.entries = {orientation(6)}, .cut = one_entry_end}), 6},
        {"type LONG", exif_data({.entries = {{orientation_tag, long_type, 1, 6}}}), 1},
        {"count 2", exif_data({.entries = {{orientation_tag, short_type, 2, 6}}}), 1},
        {"value 0", exif_of(0), 1},
        {"value 9", exif_of(9), 1},
        {"value 262, whose low byte is 6", exif_of(0x0106), 1},
        {"a second entry after a broken first",
         exif_data({.entries = {{orientation_tag, long_type, 1, 6}, orientation(6)}}), 1},
        {"past the entries IFD0 counts", exif_data({.entries = {make, orientation(6)}, .stated_count = 1}), 1},
        {"no entries", exif_data({.entries = {orientation(6)}, .stated_count = 0}), 1},
        {"cut in the middle of the entry", exif_data({.entries = {orientation(6)}, .cut = one_entry_end - 6}), 1},
        {"IFD0 past the segment", exif_data({.entries = {orientation(6)}, .stated_ifd0 = 200}), 1},
        {"IFD0 at the segment's end", exif_data({.entries = {orientation(6)}, .stated_ifd0 = one_entry_end}), 1},
        {"IFD0 with half its count", exif_data({.entries = {orientation(6)}, .stated_ifd0 = one_entry_end - 1}), 1},
        {"IFD0 at offset 2^32 - 1", exif_data({.entries = {orientation(6)}, .stated_ifd0 = 0xFFFFFFFF}), 1},
        {"magic 43", exif_data({.entries = {orientation(6)}, .magic = 43}), 1},
        {"magic 42 in the other byte order", exif_data({.entries = {orientation(6)}, .magic = 0x2A00}), 1},
        {"byte order IM", exif_data({.order = "IM", .entries = {orientation(6)}}), 1},
        {"byte order XX", exif_data({.order = "XX", .entries = {orientation(6)}}), 1},
        {"a TIFF header cut short", exif_data({.entries = {orientation(6)}, .cut = tiff_header_bytes - 1}), 1},
        {"signature EXIF", exif_data({.entries = {orientation(6)}, .signature = std::string("EXIF\0\0", 6)}), 1},
        {"signature Exif and one zero",
         exif_data({.entries = {orientation(6)}, .signature = std::string("Exif\0", 5)}), 1},
        {"no signature", exif_data({.entries = {orientation(6)}, .signature = ""}), 1},
        {"the signature alone", Bytes(exif_signature.begin(), exif_signature.end()), 1},
        {"XMP", xmp_data(), 1},
        {"nothing", Bytes{}, 1},
    };
    // The name goes into the message because one loop runs all the cases, and EXPECT lets the
    // later ones run after a failure.
    for (const TagCase& c : cases) EXPECT_EQ(orientation_of(c.data), c.expected) << c.name;
}

// ------------------------------------------------------------ the rule

struct Picture {
    // The pixel vector has to hold width * height entries, row by row. `at` checks no range, so
    // callers keep x and y inside the picture.
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // top row first
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The pixel shown at (x, y) is taken from column y, row height - 1 - x of the source. A 24 x 16
// picture becomes 16 x 24: its new top left comes from (0, 15), the old bottom left, and its new
// top right (15, 0) from (0, 0). The loops run over the result, since push_back has to fill it row
// by row.
Picture turned_clockwise(const Picture& p) {
    Picture turned{p.height, p.width, {}};
    for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) turned.pixels.push_back(p.at(y, p.height - 1 - x));
    }
    return turned;
}

Picture mirrored_left_to_right(const Picture& p) {
    Picture mirrored{p.width, p.height, {}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) mirrored.pixels.push_back(p.at(p.width - 1 - x, y));
    }
    return mirrored;
}

// Each of EXIF's eight is a number of quarter turns clockwise, then perhaps
// a mirror: top to bottom is a half turn mirrored, the main diagonal a
// quarter turn mirrored, the other diagonal three.
struct Turn {
    // The turns are done before the mirror, and the two can't be swapped: a quarter turn clockwise
    // and then a mirror takes pixel (x, y) from (y, x), the main diagonal of orientation 5, while
    // the mirror first would give the other diagonal.
    int quarter_turns;
    bool mirrored;
};

// Indexed by orientation - 1. The last four have an odd number of quarter turns, which is why
// orientations 5 to 8 swap width and height.
constexpr Turn turns[] = {{0, false}, {0, true}, {2, false}, {2, true}, {1, true}, {1, false}, {3, true}, {3, false}};

// The orientation has to be 1 to 8, as the table is indexed without a check. The picture is taken
// by value because each turn replaces it.
Picture shown_by_rule(Picture p, int orientation) {
    const Turn& turn = turns[orientation - 1];
    for (int k = 0; k < turn.quarter_turns; ++k) p = turned_clockwise(p);
    return turn.mirrored ? mirrored_left_to_right(p) : p;
}

Picture from_oracle(const OracleResult& result) { return {result.width, result.height, result.pixels}; }

// Copies the pixels out of the planes that the latest load filled. The planes are shared by the
// tests here, so the copy has to be taken before the next load.
Picture planes_picture() {
    Picture p{planes().width, planes().height, {}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) p.pixels.push_back(plane_pixel(x, y));
    }
    return p;
}

// A failure names the first pixel that differs, not all of them.
std::string difference(const Picture& actual, const Picture& expected) {
    // The sizes are compared first: the loops below use the actual picture's size for both, and
    // `at` would read outside a smaller expected one.
    if (actual.width != expected.width || actual.height != expected.height) {
        return std::to_string(actual.width) + " x " + std::to_string(actual.height) + " instead of " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (!(actual.at(x, y) == expected.at(x, y))) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
            }
        }
    }
    // An empty string stands for equal pictures, so callers compare the result with "" and a
    // failure prints the reason.
    return "";
}

// Wider than tall, so that a sideways picture shows in its shape; every
// pixel its own colour, so that each turn shows in every pixel.
const Bytes& drawn_jpeg() {
    // Compressed once and then shared by all tests. With sampling 1 x 1 each pixel keeps its own
    // colour samples, where coarser sampling would have neighbours share them, and quality 100
    // keeps the colours apart.
    static const Bytes jpeg = decoder_oracles::compress_jpeg({.width = 24, .height = 16,
                                                              .colours = decoder_oracles::JpegColours::ycbcr,
                                                              .horizontal_sampling = 1, .vertical_sampling = 1,
                                                              .quality = 100});
    return jpeg;
}

// libjpeg doesn't act on the EXIF orientation, so this is the picture as stored even when the file
// has a tag.
Picture stored_picture(const Bytes& file) {
    const OracleResult stored = decoder_oracles::decode_with_libjpeg(file);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and can't
    // be used in a function that returns one.
    EXPECT_EQ(stored.outcome, decoder_oracles::OracleOutcome::decoded);
    return from_oracle(stored);
}

Picture loaded(const Bytes& file) {
    const LoadOutcome outcome = load_from_memory(file);
    EXPECT_EQ(outcome.refusal, cgreel::picture::PictureRefusal::none);
    return planes_picture();
}

// Decodes the same file both ways, so the expected pixels come from libjpeg and the turn from the
// rule above, neither of them from the load under test.
void expect_shown_as(const Bytes& file, int orientation, const std::string& what) {
    EXPECT_EQ(difference(loaded(file), shown_by_rule(stored_picture(file), orientation)), "") << what;
}

enum class Corner { top_left, top_right, bottom_left, bottom_right };

Rgb corner_of(const Picture& p, Corner corner) {
    const bool right = corner == Corner::top_right || corner == Corner::bottom_right;
    const bool bottom = corner == Corner::bottom_left || corner == Corner::bottom_right;
    return p.at(right ? p.width - 1 : 0, bottom ? p.height - 1 : 0);
}

// The table is written out by hand and uses none of the turning helpers, so a mistake in
// shown_by_rule can't hide here. Two corners are enough to tell the eight apart: the stored top
// left can go to four places, and the stored top right then to either of the two corners next to
// it.
TEST(JpegOrientation, StoredCornersGoWhereExifSays) {
    struct CornerCase {
        int orientation;
        Corner stored_top_left;  // where it is shown
        Corner stored_top_right;
    };
    const CornerCase cases[] = {
        {1, Corner::top_left, Corner::top_right},     {2, Corner::top_right, Corner::top_left},
        {3, Corner::bottom_right, Corner::bottom_left}, {4, Corner::bottom_left, Corner::bottom_right},
        {5, Corner::top_left, Corner::bottom_left},   {6, Corner::top_right, Corner::bottom_right},
        {7, Corner::bottom_right, Corner::top_right}, {8, Corner::bottom_left, Corner::top_left},
    };
    const Picture stored = stored_picture(drawn_jpeg());
    // With equal colours in both corners, a picture and its mirror image, such as orientations 1
    // and 2, would pass alike.
    ASSERT_FALSE(corner_of(stored, Corner::top_left) == corner_of(stored, Corner::top_right));
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Picture shown = loaded(with_app1(drawn_jpeg(), {exif_of(c.orientation)}));
        EXPECT_EQ(corner_of(shown, c.stored_top_left), corner_of(stored, Corner::top_left));
        EXPECT_EQ(corner_of(shown, c.stored_top_right), corner_of(stored, Corner::top_right));
    }
}

TEST(JpegOrientation, PlanesHoldThePictureAsShown) {
    for (const std::string order : {"II", "MM"}) {
        for (int value = 1; value <= 8; ++value) {
            const Bytes file = with_app1(drawn_jpeg(), {exif_of(value, order)});
            const Picture shown = loaded(file);
            // Orientations 5 to 8 lay the 24 x 16 picture on its side. The sizes are given as
            // numbers so that they don't depend on shown_by_rule.
            const bool sideways = value >= 5;
            EXPECT_EQ(shown.width, sideways ? 16 : 24) << value;
            EXPECT_EQ(shown.height, sideways ? 24 : 16) << value;
            expect_shown_as(file, value, order + " " + std::to_string(value));
        }
    }
}

// The first segment with the EXIF signature decides, even if its tag is broken or absent or its
// TIFF header is wrong; the picture is then shown as stored and a later sound segment isn't asked.
// Segments without the signature, such as XMP or an empty one, are passed over.
TEST(JpegOrientation, FirstExifSegmentDecides) {
    const Bytes empty = {};
    const Bytes broken = exif_data({.entries = {{orientation_tag, long_type, 1, 6}}});
    const Bytes untagged = exif_data({.entries = {{make_tag, ascii_type, 4, 0x4361, 0x6E00}}});
    const struct {
        const char* name;
        std::vector<Bytes> segments;
        int shown;
    } cases[] = {
        {"a later EXIF segment", {exif_of(6), exif_of(3)}, 6},
        {"an XMP segment before it", {xmp_data(), exif_of(8)}, 8},
        {"an empty segment before it", {empty, exif_of(5)}, 5},
        {"a broken tag, then a sound one", {broken, exif_of(6)}, 1},
        {"no tag, then one", {untagged, exif_of(6)}, 1},
        {"EXIF data with a wrong magic, then sound",
         {exif_data({.entries = {orientation(6)}, .magic = 43}), exif_of(6)}, 1},
    };
    for (const auto& c : cases) expect_shown_as(with_app1(drawn_jpeg(), c.segments), c.shown, c.name);
}

// Compares with the stored picture directly, without going through shown_by_rule.
TEST(JpegOrientation, BrokenTagLeavesThePictureAsStored) {
    const Bytes broken[] = {exif_of(0), exif_of(9), exif_data({.entries = {{orientation_tag, short_type, 2, 6}}}),
                            exif_data({.entries = {orientation(6)}, .stated_ifd0 = 4000})};
    for (const Bytes& data : broken) {
        const Bytes file = with_app1(drawn_jpeg(), {data});
        EXPECT_EQ(difference(loaded(file), stored_picture(file)), "");
    }
}

// IFD0 at the far end of the longest segment there is, read from a file in
// blocks, so that the entry comes after the first block.
TEST(JpegOrientation, TagAtTheEndOfTheLongestSegment) {
    // 65533 - 6 leaves 65527 bytes of TIFF data, and the filler takes 65527 - 8 - 2 - 12 = 65505
    // of them. IFD0 then starts at offset 65513 and its entry ends with the segment's last byte.
    const std::size_t tiff_bytes = most_segment_data - exif_signature.size();
    const std::size_t filler = tiff_bytes - tiff_header_bytes - entry_count_bytes - entry_bytes;
    const Bytes data = exif_data({.entries = {orientation(6)}, .filler = filler});
    ASSERT_EQ(data.size(), most_segment_data);
    const Bytes file = with_app1(drawn_jpeg(), {data});
    // A file no longer than one block would be read in one go, and the test would no longer cover
    // a segment spread over blocks.
    ASSERT_GT(file.size(), cgreel::platform::source_block_bytes);
    ScratchDir dir;
    write_file(dir / "long.jpg", file);
    // ASSERT, since after a refused load the planes would not hold this picture and comparing them
    // would say nothing.
    ASSERT_EQ(load_file((dir / "long.jpg").string()).refusal, cgreel::picture::PictureRefusal::none);
    EXPECT_EQ(difference(planes_picture(), shown_by_rule(stored_picture(file), 6)), "");
    cgreel::picture::PictureFacts facts{};
    EXPECT_EQ(cgreel::picture::inspect_picture(work().reader, system_files(), (dir / "long.jpg").string().c_str(),
                                               facts),
              cgreel::picture::PictureRefusal::none);
    // The header look has to get as far into the segment as the load does, or it would report 1
    // here.
    EXPECT_EQ(facts.orientation, 6);
}

TEST(JpegOrientation, PngIsNeverTurned) {
    // A PNG eXIf chunk holds the TIFF data without the signature that JPEG puts before it, hence
    // the empty one. The tag itself is sound, so nothing but the format keeps the picture from
    // being turned.
    const Bytes exif = exif_data({.order = "MM", .entries = {orientation(6)}, .signature = ""});
    // Two rows of three RGB pixels, grey 40 above grey 200. Orientation 6 would make it 2 x 3 and
    // bring the lower row to the left.
    const Bytes png = png_file(3, 8, png_rgb, {Bytes(9, 40), Bytes(9, 200)}, {png_chunk("eXIf", exif)});
    ASSERT_EQ(load_from_memory(png).refusal, cgreel::picture::PictureRefusal::none);
    EXPECT_EQ(planes().width, 3);
    EXPECT_EQ(planes().height, 2);
    EXPECT_EQ(plane_pixel(0, 0), (Rgb{40, 40, 40}));
    EXPECT_EQ(plane_pixel(2, 1), (Rgb{200, 200, 200}));
}

// ------------------------------------------------------------ the header look

// The look foresees the load: no refusal, the size of the picture as shown,
// and the orientation it is shown by.
void expect_look_foresees_load(const Bytes& file, int orientation) {
    // The look is taken before the load, and its facts are then held against the refusal and the
    // planes that the load left behind. The refusal is also checked by itself, because a look and
    // a load that both refuse could agree with each other.
    cgreel::picture::PictureFacts facts{};
    const auto foreseen = picture_fuzz::foresee(work().reader, file.data(), file.size(), facts);
    const LoadOutcome load = load_from_memory(file);
    EXPECT_TRUE(picture_fuzz::foresight_holds(foreseen, facts, load.refusal, planes()));
    EXPECT_EQ(load.refusal, cgreel::picture::PictureRefusal::none);
    EXPECT_EQ(facts.orientation, orientation);
}

TEST(JpegOrientation, HeaderLookForeseesTheShownSize) {
    for (int value = 1; value <= 8; ++value) {
        SCOPED_TRACE(value);
        expect_look_foresees_load(with_app1(drawn_jpeg(), {exif_of(value, "MM")}), value);
    }
    // The facts give the orientation the picture is shown by and not the number in the tag: a 9 is
    // reported as 1. In the next case the XMP segment is passed over and the first of two EXIF
    // segments wins.
    expect_look_foresees_load(with_app1(drawn_jpeg(), {exif_of(9)}), 1);
    expect_look_foresees_load(with_app1(drawn_jpeg(), {xmp_data(), exif_of(6), exif_of(8)}), 6);
}

// ------------------------------------------------------------ the conversion

cgreel::picture::ConversionSettings window(int area_percent, int xpos_percent, int ypos_percent) {
    // Value-initialised, so settings not named here are zero. The percentages become fractions:
    // window(50, 50, -50) has an area of 0.5, an xpos of 0.5 and a ypos of -0.5.
    cgreel::picture::ConversionSettings s{};
    s.mesh = 1;
    s.adjust = 1;
    s.area = static_cast<float>(area_percent / 100.0);
    s.xpos = static_cast<float>(xpos_percent / 100.0);
    s.ypos = static_cast<float>(ypos_percent / 100.0);
    return s;
}

std::vector<std::uint8_t> converted_levels(const Bytes& file, const cgreel::picture::ConversionSettings& settings) {
    // One frame serves every call and is overwritten by the next, so the levels are returned as a
    // copy. Without it, the two results compared in one EXPECT_EQ would be the same memory.
    static cgreel::LevelFrame frame;
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    EXPECT_EQ(cgreel::picture::convert_source(work(), memory_source(), settings, frame),
              cgreel::picture::PictureRefusal::none);
    return {frame.levels, frame.levels + cgreel::frame_pixels};
}

// Packs each pixel as 0xRRGGBB: red 1, green 2, blue 3 gives 0x010203. A 24-bit BMP stores the
// colours without loss, so conversions can be compared for exact equality.
Bytes bmp_of(const Picture& p) {
    return bmp24(p.width, p.height, [&](int x, int y) {
        const Rgb c = p.at(x, y);
        return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
    });
}

TEST(JpegOrientation, ConvertsAsABmpOfTheShownPicture) {
    // The second window is smaller and moved differently across and down, so that placing it along
    // the stored axes instead of the shown ones would give other levels.
    const cgreel::picture::ConversionSettings windows[] = {window(100, 0, 0), window(50, 50, -50)};
    for (int value = 1; value <= 8; ++value) {
        const Bytes file = with_app1(drawn_jpeg(), {exif_of(value)});
        const Bytes bmp = bmp_of(shown_by_rule(stored_picture(file), value));
        for (const cgreel::picture::ConversionSettings& settings : windows) {
            EXPECT_EQ(converted_levels(file, settings), converted_levels(bmp, settings)) << value;
        }
    }
}

TEST(JpegOrientation, ToolWritesTheContainerOfTheShownPicture) {
    // Orientation 7 needs both turning and mirroring and also swaps width and height, so one run
    // covers all three.
    const Bytes file = with_app1(drawn_jpeg(), {exif_of(7)});
    const Bytes bmp = bmp_of(shown_by_rule(stored_picture(file), 7));
    // Both directories use the same script and the same picture name, without an extension, so the
    // two runs differ only in the contents of `p` and the containers can be compared byte for
    // byte.
    const std::string script = "p\n#save a.pics 30 pics\n";
    ScratchDir turned;
    ScratchDir drawn;
    write_file(turned / "p", file);
    write_file(drawn / "p", bmp);
    write_file(turned / "s.txt", script);
    write_file(drawn / "s.txt", script);
    EXPECT_EQ(cgreel::testing::run_tool(turned.path(), {"s.txt"}).exit_status, 0);
    EXPECT_EQ(cgreel::testing::run_tool(drawn.path(), {"s.txt"}).exit_status, 0);
    EXPECT_EQ(cgreel::testing::read_file(turned / "a.pics"), cgreel::testing::read_file(drawn / "a.pics"));
}

// ------------------------------------------------------------ --check

struct CheckedScript {
    // The script names the pictures in the order they are checked; the list below only says which
    // files to create, each from the same drawn JPEG with its own tag.
    std::string script;
    std::vector<std::pair<std::string, int>> jpegs;  // each name and its orientation
};

cgreel::testing::ToolRun checked(const CheckedScript& c) {
    ScratchDir dir;
    for (const auto& [name, value] : c.jpegs) write_file(dir / name, with_app1(drawn_jpeg(), {exif_of(value)}));
    write_file(dir / "s.txt", c.script);
    return cgreel::testing::run_tool(dir.path(), {"--check", "s.txt"});
}

// The check's lines end in CR LF, and the tests compare its whole output, so every expected line
// has to carry that ending.
std::string note_line(int line, const std::string& name, int value, const std::string& shown) {
    return "s.txt:" + std::to_string(line) + ": note: " + name + " has EXIF orientation " + std::to_string(value) +
           ": shown " + shown + "\r\n";
}

// The drawn picture is 24 x 16, lower than its window unless its
// orientation lays it on its side; the check tells that once for pictures of
// one size.
std::string tall_window_line(int line, const std::string& name) {
    // The size in the text is fixed, so this line fits only orientations 1 to 4, which keep the
    // picture at 24 x 16.
    return "s.txt:" + std::to_string(line) + ": warning: the window is taller than `" + name +
           "` (24 x 16): the bottom 3 % of the frame lies below the picture; #area 96 keeps the window inside\r\n";
}

TEST(JpegOrientation, CheckNotesTurnedPicturesAndCountsNoNote) {
    const cgreel::testing::ToolRun run =
        checked({"turned.jpg\nupside_down.jpg\n#save a.pics 30 pics\n", {{"turned.jpg", 6}, {"upside_down.jpg", 3}}});
    // turned.jpg is shown as 16 x 24 and gets a note but no window warning. upside_down.jpg keeps
    // its 24 x 16 and gets both, the note first. Two notes and one warning end in "1 warning" and
    // exit status 0.
    EXPECT_EQ(run.output, note_line(1, "turned.jpg", 6, "turned 90 degrees clockwise") +
                              note_line(2, "upside_down.jpg", 3, "turned 180 degrees") +
                              tall_window_line(2, "upside_down.jpg") + "0 errors, 1 warning\r\n");
    EXPECT_EQ(run.exit_status, 0);
}

TEST(JpegOrientation, CheckNotesHowEachPictureIsShown) {
    const std::pair<int, const char*> shown[] = {
        {2, "mirrored left to right"},           {3, "turned 180 degrees"},
        {4, "mirrored top to bottom"},           {5, "mirrored along its main diagonal"},
        {6, "turned 90 degrees clockwise"},      {7, "mirrored along its other diagonal"},
        {8, "turned 90 degrees counter-clockwise"},
    };
    CheckedScript c{"upright.jpg\n", {{"upright.jpg", 1}}};
    std::string expected = tall_window_line(1, "upright.jpg");
    int line = 1;
    for (const auto& [value, text] : shown) {
        std::string name = "o";
        name += std::to_string(value);
        name += ".jpg";
        c.jpegs.push_back({name, value});
        c.script += name + "\n";
        expected += note_line(++line, name, value, text);
    }
    // A warning beside the notes: the count has it, and none of them.
    c.jpegs.push_back({"late.jpg", 3});
    c.script += "#save a.pics 30 pics\nlate.jpg\n";
    line += 2;
    expected += note_line(line, "late.jpg", 3, "turned 180 degrees") + "s.txt:" + std::to_string(line) +
                ": warning: 1 frame from this line on comes after the last `#save` and goes into no container\r\n"
                "0 errors, 2 warnings\r\n";
    const cgreel::testing::ToolRun run = checked(c);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
