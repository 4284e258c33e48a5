// The tool's PNG and JPEG reading held against libspng and libjpeg called
// directly on the whole file (and TurboJPEG, where the build has it):
// damaged and unusual files with the verdict each must get, and a sweep of
// mutations of every fixture, each read through the tool's own source
// manager and stream in blocks of every size, where the tool must load
// exactly what the library decodes and show the same pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "decoder_oracles.hpp"
#include "picture/picture_reader.hpp"
#include "picture_bmp_builder.hpp"
#include "png_builder.hpp"
#include "test_support.hpp"

namespace {

using namespace picture_test;
using cgreel::picture::PictureRefusal;
using decoder_oracles::JpegCoding;
using decoder_oracles::JpegColours;
using decoder_oracles::JpegRecipe;
using decoder_oracles::OracleOutcome;
using decoder_oracles::OracleResult;

// ---------------------------------------------------------------- the tool's reading

struct ToolReading {
    PictureRefusal refusal;
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

ToolReading reading_of(PictureRefusal refusal) {
    ToolReading reading{refusal, 0, 0, {}};
    if (refusal != PictureRefusal::none) return reading;
    reading.width = planes().width;
    reading.height = planes().height;
    for (int y = 0; y < reading.height; ++y) {
        for (int x = 0; x < reading.width; ++x) reading.pixels.push_back(plane_pixel(x, y));
    }
    return reading;
}

ToolReading read_from_memory(const Bytes& file) { return reading_of(load_from_memory(file).refusal); }

enum class Format { png, jpeg };

// Past the reader's look at the first bytes, which wants a signature whole
// in the first block, and which a damaged signature sends to the BMP reader.
PictureRefusal decode_as(Format format, cgreel::platform::ByteSource& source) {
    const auto kind = format == Format::png ? cgreel::picture::PictureKind::png : cgreel::picture::PictureKind::jpeg;
    return cgreel::picture::read_encoded_picture(work().reader, source, kind, planes(),
                                                 cgreel::picture::PictureTarget::planes);
}

ToolReading decode_from_memory(const Bytes& file, Format format) {
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    return reading_of(decode_as(format, memory_source()));
}

// Its 64 KB block stays off the stack.
cgreel::platform::ByteSource& file_source() {
    static auto source = std::make_unique<cgreel::platform::ByteSource>();
    return *source;
}

// A scratch file, rewritten for each file to read and read back at every
// block size through one stream, from its start, read_bytes at a time, as
// open_file_source reads a file: a file opened once for all of them, since
// under Wine opening is what costs.
class ScratchStream {
public:
    ScratchStream() : path_((scratch_ / "file").string()), stream_(std::fopen(path_.c_str(), "w+b")) {}
    ~ScratchStream() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    ScratchStream(const ScratchStream&) = delete;
    ScratchStream& operator=(const ScratchStream&) = delete;

    // False when the bytes could not be written.
    bool hold(const Bytes& bytes) {
        if (stream_ != nullptr) stream_ = std::freopen(path_.c_str(), "w+b", stream_);
        length_ = bytes.size();
        return stream_ != nullptr && std::fwrite(bytes.data(), 1, length_, stream_) == length_;
    }

    ToolReading decode(Format format, std::size_t read_bytes) {
        std::rewind(stream_);
        cgreel::platform::open_stream_source(file_source(), system_files(), stream_, length_);
        file_source().read_bytes = read_bytes;
        const ToolReading reading = reading_of(decode_as(format, file_source()));
        // The stream is this file's to close, not the source's.
        cgreel::platform::open_memory_source(file_source(), nullptr, 0);
        return reading;
    }

private:
    cgreel::testing::ScratchDir scratch_;
    std::string path_;
    std::FILE* stream_;
    std::size_t length_ = 0;
};

// A byte at a time; a few, a prime number; a prime just under the 512 bytes
// that libjpeg-turbo's fast Huffman decoder wants at hand for each block of
// an MCU; the tool's own block.
constexpr std::size_t block_sizes[] = {1, 7, 509, cgreel::platform::source_block_bytes};

// ---------------------------------------------------------------- agreement

std::string refusal_name(PictureRefusal refusal) {
    switch (refusal) {
    case PictureRefusal::none: return "loaded";
    case PictureRefusal::too_large: return "too_large";
    case PictureRefusal::undecodable: return "undecodable";
    default: return "refusal " + std::to_string(static_cast<int>(refusal));
    }
}

PictureRefusal refusal_for(OracleOutcome outcome) {
    switch (outcome) {
    case OracleOutcome::decoded: return PictureRefusal::none;
    case OracleOutcome::past_pixel_limit: return PictureRefusal::too_large;
    case OracleOutcome::refused: break;
    }
    return PictureRefusal::undecodable;
}

std::string shown(const Rgb& c) {
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

testing::AssertionResult same_pixels(int width, int height, const std::vector<Rgb>& got, const std::vector<Rgb>& want) {
    if (got.size() != want.size()) {
        return testing::AssertionFailure() << got.size() << " pixels, not " << want.size();
    }
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (got[k] != want[k]) {
            return testing::AssertionFailure()
                   << "of " << width << "x" << height << ", at " << k % std::size_t(width) << ","
                   << k / std::size_t(width) << ": " << shown(got[k]) << ", not " << shown(want[k]);
        }
    }
    return testing::AssertionSuccess();
}

// The tool loads what the library decodes, refuses as too large what it
// would not be given to decode, and refuses as undecodable the rest.
testing::AssertionResult agrees(const ToolReading& tool, const OracleResult& library) {
    if (tool.refusal != refusal_for(library.outcome)) {
        return testing::AssertionFailure() << "the tool: " << refusal_name(tool.refusal)
                                           << ", the library: " << decoder_oracles::outcome_name(library.outcome);
    }
    if (library.outcome != OracleOutcome::decoded) return testing::AssertionSuccess();
    if (tool.width != library.width || tool.height != library.height) {
        return testing::AssertionFailure() << "the tool: " << tool.width << "x" << tool.height
                                           << ", the library: " << library.width << "x" << library.height;
    }
    return same_pixels(tool.width, tool.height, tool.pixels, library.pixels);
}

// ---------------------------------------------------------------- pieces of a file

// A PNG chunk, or a JPEG marker segment (a scan with its coded data).
struct Piece {
    std::string name;
    std::size_t start;      // the chunk's length field, the segment's 0xFF
    std::size_t length_at;  // of the length field, or no_length
    std::size_t body;       // a chunk's data, a segment's bytes after its length
    std::size_t body_end;   // where the length field says the body ends
    std::size_t end;        // after a chunk's CRC, after a scan's coded data
};

constexpr std::size_t no_length = ~std::size_t{0};
constexpr std::size_t png_signature_bytes = 8;

std::uint32_t big_endian_32(const Bytes& file, std::size_t at) {
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
           file[at + 3];
}

std::size_t big_endian_16(const Bytes& file, std::size_t at) { return std::size_t{file[at]} << 8 | file[at + 1]; }

// The chunks that lie whole in the file.
std::vector<Piece> png_chunks(const Bytes& file) {
    std::vector<Piece> chunks;
    std::size_t at = png_signature_bytes;
    while (at + 12 <= file.size()) {
        const std::size_t length = big_endian_32(file, at);
        if (length > file.size() - at - 12) break;
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        chunks.push_back({type, at, at, at + 8, at + 8 + length, at + 12 + length});
        at += 12 + length;
    }
    return chunks;
}

constexpr std::uint8_t jpeg_soi = 0xD8;
constexpr std::uint8_t jpeg_eoi = 0xD9;
constexpr std::uint8_t jpeg_sos = 0xDA;
constexpr std::uint8_t jpeg_dht = 0xC4;
constexpr std::uint8_t jpeg_dqt = 0xDB;

bool is_restart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }
bool stands_alone(std::uint8_t marker) {
    return marker == jpeg_soi || marker == jpeg_eoi || is_restart(marker) || marker == 0x01;
}

std::string marker_name(std::uint8_t marker) {
    switch (marker) {
    case jpeg_soi: return "SOI";
    case jpeg_eoi: return "EOI";
    case jpeg_sos: return "SOS";
    case jpeg_dht: return "DHT";
    case jpeg_dqt: return "DQT";
    case 0xC0: return "SOF0";
    case 0xC2: return "SOF2";
    case 0xCC: return "DAC";
    case 0xDD: return "DRI";
    case 0xFE: return "COM";
    default: break;
    }
    if (marker >= 0xE0 && marker <= 0xEF) return "APP" + std::to_string(marker - 0xE0);
    return "marker " + std::to_string(marker);
}

// Where a scan's coded data ends: at the first marker that is not a
// restart (0xFF 0x00 is a coded 0xFF).
std::size_t end_of_coded_data(const Bytes& file, std::size_t at) {
    while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0 && !is_restart(file[at + 1]))) ++at;
    return at + 1 < file.size() ? at : file.size();
}

// The segments from SOI to EOI, as far as they are whole.
std::vector<Piece> jpeg_segments(const Bytes& file) {
    std::vector<Piece> segments;
    std::size_t at = 0;
    while (at + 1 < file.size() && file[at] == 0xFF) {
        const std::uint8_t marker = file[at + 1];
        if (stands_alone(marker)) {
            segments.push_back({marker_name(marker), at, no_length, at + 2, at + 2, at + 2});
        } else {
            if (at + 4 > file.size()) break;
            const std::size_t body_end = at + 2 + big_endian_16(file, at + 2);
            if (body_end > file.size() || body_end < at + 4) break;
            const std::size_t end = marker == jpeg_sos ? end_of_coded_data(file, body_end) : body_end;
            segments.push_back({marker_name(marker), at, at + 2, at + 4, body_end, end});
        }
        if (marker == jpeg_eoi) break;
        at = segments.back().end;
    }
    return segments;
}

std::vector<Piece> pieces_of(const Bytes& file, Format format) {
    return format == Format::png ? png_chunks(file) : jpeg_segments(file);
}

std::vector<Piece> pieces_named(const Bytes& file, Format format, const std::string& name) {
    std::vector<Piece> named;
    for (const Piece& p : pieces_of(file, format)) {
        if (p.name == name) named.push_back(p);
    }
    return named;
}

// Of a file made with the piece in it.
Piece only_piece(const Bytes& file, Format format, const std::string& name) {
    return pieces_named(file, format, name).front();
}

// ---------------------------------------------------------------- damage

auto offset(std::size_t at) { return static_cast<std::ptrdiff_t>(at); }

Bytes cut_at(const Bytes& file, std::size_t size) { return Bytes(file.begin(), file.begin() + offset(size)); }

Bytes with_byte(Bytes file, std::size_t at, std::uint8_t value) {
    file[at] = value;
    return file;
}

Bytes inserted(Bytes file, std::size_t at, const Bytes& bytes) {
    file.insert(file.begin() + offset(at), bytes.begin(), bytes.end());
    return file;
}

Bytes without(Bytes file, const Piece& piece) {
    file.erase(file.begin() + offset(piece.start), file.begin() + offset(piece.end));
    return file;
}

Bytes without_all(Bytes file, Format format, const std::string& name) {
    for (std::vector<Piece> named = pieces_named(file, format, name); !named.empty();
         named = pieces_named(file, format, name)) {
        file = without(file, named.front());
    }
    return file;
}

Bytes twice(const Bytes& file, const Piece& piece) {
    return inserted(file, piece.end, Bytes(file.begin() + offset(piece.start), file.begin() + offset(piece.end)));
}

// The length field of a chunk is four bytes, of a segment two: its last
// byte moved by delta, carrying into the others.
Bytes with_length_moved(Bytes file, const Piece& piece, Format format, int delta) {
    const std::size_t field_bytes = format == Format::png ? 4 : 2;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < field_bytes; ++i) value = value << 8 | file[piece.length_at + i];
    value += static_cast<std::uint32_t>(delta);
    for (std::size_t i = field_bytes; i-- > 0; value >>= 8) {
        file[piece.length_at + i] = static_cast<std::uint8_t>(value);
    }
    return file;
}

void write_crc(Bytes& file, const Piece& chunk, std::uint32_t crc) {
    for (std::size_t i = 0; i < 4; ++i) file[chunk.body_end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

std::uint32_t crc_of(const Bytes& file, const Piece& chunk) {
    return crc32_of(file.data() + chunk.start + 4, chunk.body_end - chunk.start - 4);
}

Bytes with_crc_broken(Bytes file, const Piece& chunk) {
    write_crc(file, chunk, crc_of(file, chunk) ^ 1u);
    return file;
}

// A byte of a chunk's data changed, and its CRC made right again, so that
// the damage reaches what lies past the CRC check.
Bytes with_chunk_byte(Bytes file, const Piece& chunk, std::size_t at, std::uint8_t value) {
    file[at] = value;
    write_crc(file, chunk, crc_of(file, chunk));
    return file;
}

// ---------------------------------------------------------------- fixtures

Bytes committed_fixture(const std::string& name) {
    std::ifstream in(std::string(CGREEL_TEST_DATA) + "/pictures/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const JpegRecipe ycbcr_recipe{40, 32, JpegColours::ycbcr};
const JpegRecipe grey_recipe{40, 32, JpegColours::grey};
const JpegRecipe progressive_recipe{40, 32, JpegColours::ycbcr, JpegCoding::progressive};
const JpegRecipe arithmetic_recipe{40, 32, JpegColours::ycbcr, JpegCoding::arithmetic};
const JpegRecipe cmyk_recipe{40, 32, JpegColours::cmyk};
const JpegRecipe ycck_recipe{40, 32, JpegColours::ycck};

// Empty when libjpeg's compressor failed, which the test of the file finds.
Bytes compressed(const JpegRecipe& recipe) { return decoder_oracles::compress_jpeg(recipe); }

// ---------------------------------------------------------------- damaged and edge files

struct EdgeCase {
    std::string name;
    Bytes file;
    PictureRefusal refusal;
    std::vector<Rgb> pixels = {};  // when given, every pixel of what loads
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

OracleResult oracle_for(const Bytes& file, Format format) {
    return format == Format::png ? decoder_oracles::decode_with_libspng(file)
                                 : decoder_oracles::decode_with_libjpeg(file);
}

Format format_of(const Bytes& file) { return !file.empty() && file[0] == 0x89 ? Format::png : Format::jpeg; }

void expect_edge_case_holds(const EdgeCase& c) {
    const ToolReading tool = read_from_memory(c.file);
    ASSERT_EQ(refusal_name(tool.refusal), refusal_name(c.refusal));
    EXPECT_TRUE(agrees(tool, oracle_for(c.file, format_of(c.file)))) << "libspng or libjpeg";
#if defined(CGREEL_HAVE_DECODERS)
    if (format_of(c.file) == Format::jpeg) {
        EXPECT_TRUE(agrees(tool, decoder_oracles::decode_with_turbojpeg(c.file))) << "TurboJPEG";
    }
#endif
    if (!c.pixels.empty()) {
        EXPECT_TRUE(same_pixels(tool.width, tool.height, tool.pixels, c.pixels));
    }
}

Bytes palette_of(const std::vector<Rgb>& entries) {
    Bytes data;
    for (const Rgb& c : entries) data.insert(data.end(), {c.red, c.green, c.blue});
    return data;
}

std::uint8_t on_white(int c, int a) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

const Bytes plain_rgb_row = {10, 20, 30, 200, 100, 50, 0, 255, 0};
const std::vector<Rgb> plain_rgb_pixels = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}};
const std::vector<Rgb> two_entries = {{200, 10, 10}, {10, 200, 10}};

Bytes plain_rgb_png(const std::vector<Bytes>& between = {}) {
    return png_file(3, 8, png_rgb, {plain_rgb_row}, between);
}

std::vector<EdgeCase> png_edge_cases() {
    const Bytes plain = plain_rgb_png();
    const Piece header = only_piece(plain, Format::png, "IHDR");
    const Piece data = only_piece(plain, Format::png, "IDAT");
    const Piece end = only_piece(plain, Format::png, "IEND");
    // 4,194,307 pixels wide.
    const Bytes wider = with_chunk_byte(plain, header, header.body + 1, 0x40);
    const Bytes with_transparency = plain_rgb_png({png_chunk("tRNS", {0, 10, 0, 20, 0, 30})});
    // The zlib stream's Adler-32 is the data's last four bytes.
    const std::size_t adler_byte = data.body_end - 1;
    return {
        {"png_ihdr_crc_wrong", with_crc_broken(plain, header), PictureRefusal::undecodable},
        {"png_idat_crc_wrong", with_crc_broken(plain, data), PictureRefusal::undecodable},
        {"png_trns_colour", with_transparency, PictureRefusal::none,
         {{255, 255, 255}, plain_rgb_pixels[1], plain_rgb_pixels[2]}},
        // An ancillary chunk whose CRC is wrong is dropped: the colour tRNS
        // made transparent stays opaque.
        {"png_ancillary_crc_wrong",
         with_crc_broken(with_transparency, only_piece(with_transparency, Format::png, "tRNS")), PictureRefusal::none,
         plain_rgb_pixels},
        {"png_adler_wrong", with_chunk_byte(plain, data, adler_byte, static_cast<std::uint8_t>(~plain[adler_byte])),
         PictureRefusal::none, plain_rgb_pixels},
        {"png_cut_inside_idat", cut_at(plain, data.body + 5), PictureRefusal::undecodable},
        {"png_without_iend", without(plain, only_piece(plain, Format::png, "IEND")), PictureRefusal::undecodable},
        {"png_iend_crc_wrong", with_crc_broken(plain, end), PictureRefusal::undecodable},
        // libspng reads no IEND CRC that is not there.
        {"png_cut_inside_iend_crc", cut_at(plain, end.body_end + 1), PictureRefusal::none, plain_rgb_pixels},
        {"png_cut_before_iend_crc", cut_at(plain, end.body_end), PictureRefusal::none, plain_rgb_pixels},
        // The size is told from IHDR before its CRC is read.
        {"png_ihdr_crc_wrong_past_the_limit", with_crc_broken(wider, header), PictureRefusal::too_large},
        {"png_trns_longer_than_plte",
         png_file(2, 8, png_palette, {{0, 1}},
                  {png_chunk("PLTE", palette_of(two_entries)), png_chunk("tRNS", {0, 0, 0})}),
         PictureRefusal::none, two_entries},
        {"png_indices_past_plte",
         png_file(4, 8, png_palette, {{0, 1, 2, 255}}, {png_chunk("PLTE", palette_of(two_entries))}),
         PictureRefusal::none,
         {two_entries[0], two_entries[1], {0, 0, 0}, {0, 0, 0}}},
        {"png_rgba_16_bits",
         png_file(2, 16, png_rgba,
                  {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0xFF, 0x01, 0xC8, 0x01, 0x64, 0x02, 0x32, 0x03, 0x80, 0xFF}}),
         PictureRefusal::none,
         {{0x12, 0x34, 0x56}, {on_white(0xC8, 0x80), on_white(0x64, 0x80), on_white(0x32, 0x80)}}},
    };
}

// A DHT segment of a table whose code counts name 257 symbols.
Bytes huffman_table_of_257_symbols() {
    std::vector<std::uint8_t> counts(16, 0);
    counts[15] = 200;
    counts[14] = 57;
    const std::size_t symbols = 257;
    const std::size_t length = 2 + 1 + counts.size() + symbols;
    Bytes segment = {0xFF, jpeg_dht, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0x00};
    segment.insert(segment.end(), counts.begin(), counts.end());
    for (std::size_t i = 0; i < symbols; ++i) segment.push_back(static_cast<std::uint8_t>(i));
    return segment;
}

// The first scan's component `component` takes DC and AC table `table`.
Bytes with_scan_tables(Bytes file, std::size_t component, std::uint8_t table) {
    const Piece scan = pieces_named(file, Format::jpeg, "SOS").front();
    file[scan.body + 2 + 2 * component] = static_cast<std::uint8_t>(table << 4 | table);
    return file;
}

// Scans first to last - 1 (counted from 0) left out.
Bytes without_scans(Bytes file, std::size_t first, std::size_t last) {
    const std::vector<Piece> scans = pieces_named(file, Format::jpeg, "SOS");
    for (std::size_t k = last; k-- > first;) file = without(file, scans[k]);
    return file;
}

// The middle of the first scan's coded data.
std::size_t inside_coded_data(const Bytes& file) {
    const Piece scan = pieces_named(file, Format::jpeg, "SOS").front();
    return (scan.body_end + scan.end) / 2;
}

std::vector<Rgb> libjpeg_pixels(const Bytes& file) { return decoder_oracles::decode_with_libjpeg(file).pixels; }

// Inks drawn flat at quality 100 come back exactly as drawn.
const std::vector<std::uint8_t> flat_inks = {200, 100, 50, 150};

std::vector<Rgb> inks_through_black(std::size_t pixels) {
    auto seen = [](int ink) { return static_cast<std::uint8_t>((ink * flat_inks[3] + 127) / 255); };
    return std::vector<Rgb>(pixels, Rgb{seen(flat_inks[0]), seen(flat_inks[1]), seen(flat_inks[2])});
}

std::vector<EdgeCase> jpeg_edge_cases() {
    const Bytes baseline = compressed(ycbcr_recipe);
    const Bytes grey = compressed(grey_recipe);
    const Bytes progressive = compressed(progressive_recipe);
    const std::size_t scans = pieces_named(progressive, Format::jpeg, "SOS").size();
    const Bytes eoi = {0xFF, jpeg_eoi};
    const std::size_t after_first_segment = jpeg_segments(baseline)[1].end;
    JpegRecipe flat = cmyk_recipe;
    flat.quality = 100;
    flat.fill = flat_inks;
    return {
        {"jpeg_dht_over_256_symbols", inserted(baseline, 2, huffman_table_of_257_symbols()),
         PictureRefusal::undecodable},
        // libjpeg's standard tables, which its compressor also coded with.
        {"jpeg_dht_missing", without_all(baseline, Format::jpeg, "DHT"), PictureRefusal::none,
         libjpeg_pixels(baseline)},
        {"jpeg_scan_names_table_2", with_scan_tables(baseline, 1, 2), PictureRefusal::undecodable},
        // A grey file defines table 0 alone; table 1 is the standard one.
        {"jpeg_scan_names_undefined_table_1", with_scan_tables(grey, 0, 1), PictureRefusal::none},
        {"jpeg_progressive_missing_scans", without_scans(progressive, 3, scans - 1), PictureRefusal::none},
        {"jpeg_progressive_missing_last_scans", without_scans(progressive, 2, scans), PictureRefusal::none},
        {"jpeg_scan_twice", twice(baseline, only_piece(baseline, Format::jpeg, "SOS")), PictureRefusal::undecodable},
        {"jpeg_progressive_scan_twice", twice(progressive, pieces_named(progressive, Format::jpeg, "SOS")[scans - 1]),
         PictureRefusal::none},
        {"jpeg_unknown_marker_before_end", inserted(baseline, baseline.size() - eoi.size(), {0xFF, 0xF0}),
         PictureRefusal::undecodable},
        {"jpeg_cut_in_coded_data", cut_at(baseline, inside_coded_data(baseline)), PictureRefusal::none},
        // A warning alone (bytes between segments), and the same warning
        // before a fatal error.
        {"jpeg_stray_bytes", inserted(baseline, after_first_segment, {0, 0, 0}), PictureRefusal::none,
         libjpeg_pixels(baseline)},
        {"jpeg_stray_bytes_then_unknown_marker",
         inserted(inserted(baseline, baseline.size() - eoi.size(), {0xFF, 0xF0}), after_first_segment, {0, 0, 0}),
         PictureRefusal::undecodable},
        // The same coefficients, coded another way.
        {"jpeg_arithmetic", compressed(arithmetic_recipe), PictureRefusal::none, libjpeg_pixels(baseline)},
        {"jpeg_cmyk", compressed(cmyk_recipe), PictureRefusal::none},
        {"jpeg_ycck", compressed(ycck_recipe), PictureRefusal::none},
        {"jpeg_cmyk_flat", compressed(flat), PictureRefusal::none, inks_through_black(40 * 32)},
    };
}

class EdgeFiles : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeFiles, GetTheirVerdictAndTheLibrarysPixels) { expect_edge_case_holds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Png, EdgeFiles, testing::ValuesIn(png_edge_cases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Jpeg, EdgeFiles, testing::ValuesIn(jpeg_edge_cases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the sweep

struct Mutation {
    std::string name;
    Bytes file;
};

using Mutations = std::vector<Mutation>;

std::string at_text(std::size_t at) { return " at " + std::to_string(at); }

// Two kinds of change to a byte, each at its own phase of the stride, and
// cuts at a third.
void add_byte_damage(Mutations& out, const Bytes& file, std::size_t stride) {
    for (std::size_t at = 0; at < file.size(); at += stride) {
        out.push_back({"complement" + at_text(at), with_byte(file, at, static_cast<std::uint8_t>(~file[at]))});
        const std::size_t near = at + stride / 2;
        if (near < file.size()) {
            out.push_back(
                {"low bit" + at_text(near), with_byte(file, near, static_cast<std::uint8_t>(file[near] ^ 1))});
        }
        const std::size_t cut = at + stride / 3 + 1;
        if (cut < file.size()) out.push_back({"cut" + at_text(cut), cut_at(file, cut)});
    }
}

void add_piece_damage(Mutations& out, const Bytes& file, Format format) {
    const std::vector<Piece> pieces = pieces_of(file, format);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        const std::string name = p.name + " " + std::to_string(k);
        out.push_back({name + " twice", twice(file, p)});
        out.push_back({name + " left out", without(file, p)});
        if (p.length_at == no_length) continue;
        for (int delta : {-1, 1}) {
            out.push_back({name + " length " + std::to_string(delta), with_length_moved(file, p, format, delta)});
        }
        if (format == Format::png) out.push_back({name + " CRC wrong", with_crc_broken(file, p)});
    }
}

// Every stride-th byte of every chunk's data changed under a right CRC.
void add_png_data_damage(Mutations& out, const Bytes& file, std::size_t stride) {
    for (const Piece& chunk : png_chunks(file)) {
        for (std::size_t at = chunk.body; at < chunk.body_end; at += stride) {
            out.push_back({chunk.name + " data complement" + at_text(at),
                           with_chunk_byte(file, chunk, at, static_cast<std::uint8_t>(~file[at]))});
        }
    }
}

// Tables and the references to them: a Huffman table's class and number,
// its first code count one more and its last one fewer; a quantisation
// table's number, its first entry 0 and its last 255; each scan's table
// selectors.
void add_jpeg_table_damage(Mutations& out, const Bytes& file) {
    for (const Piece& p : jpeg_segments(file)) {
        const std::string where = at_text(p.start);
        if (p.name == "DHT" && p.body + 17 <= p.body_end) {
            out.push_back({"DHT class and number" + where,
                           with_byte(file, p.body, static_cast<std::uint8_t>(file[p.body] ^ 0x11))});
            out.push_back({"DHT count + 1" + where,
                           with_byte(file, p.body + 1, static_cast<std::uint8_t>(file[p.body + 1] + 1))});
            out.push_back({"DHT count - 1" + where,
                           with_byte(file, p.body + 16, static_cast<std::uint8_t>(file[p.body + 16] - 1))});
        }
        if (p.name == "DQT" && p.body + 65 <= p.body_end) {
            out.push_back(
                {"DQT number" + where, with_byte(file, p.body, static_cast<std::uint8_t>(file[p.body] ^ 0x02))});
            out.push_back({"DQT first 0" + where, with_byte(file, p.body + 1, 0)});
            out.push_back({"DQT last 255" + where, with_byte(file, p.body + 64, 255)});
        }
        if (p.name == "SOS" && p.body < p.body_end) {
            for (std::size_t c = 0; c < file[p.body] && p.body + 2 + 2 * c < p.body_end; ++c) {
                const std::size_t selectors = p.body + 2 + 2 * c;
                out.push_back({"SOS selectors" + at_text(selectors),
                               with_byte(file, selectors, static_cast<std::uint8_t>(file[selectors] ^ 0x11))});
            }
        }
    }
}

Mutations mutations_of(const Bytes& file, Format format, std::size_t stride) {
    Mutations out = {{"as it is", file}};
    add_byte_damage(out, file, stride);
    add_piece_damage(out, file, format);
    if (format == Format::png) add_png_data_damage(out, file, stride);
    if (format == Format::jpeg) add_jpeg_table_damage(out, file);
    return out;
}

struct SweptFixture {
    std::string name;
    Format format;
    Bytes file;
};

void PrintTo(const SweptFixture& f, std::ostream* os) { *os << f.name; }

// Positions a byte of a file is damaged at, evenly spread: every byte of
// the smallest files.
constexpr std::size_t damaged_positions = 160;

std::size_t damage_stride(const Bytes& file) { return file.size() / damaged_positions + 1; }

// Every mutation, read by the tool from memory and from a file in blocks of
// each size, as the library decodes it; the first that is not fails the
// test, named.
void expect_tool_agrees_with_the_library(const SweptFixture& fixture) {
    ASSERT_FALSE(fixture.file.empty()) << fixture.name;
    ScratchStream file;
    for (const Mutation& m : mutations_of(fixture.file, fixture.format, damage_stride(fixture.file))) {
        const OracleResult library = oracle_for(m.file, fixture.format);
        ASSERT_TRUE(agrees(decode_from_memory(m.file, fixture.format), library))
            << fixture.name << ", " << m.name << ", from memory";
#if defined(CGREEL_HAVE_DECODERS)
        // Which also holds the TurboJPEG oracle's reading of its warnings
        // to libjpeg's verdicts.
        if (fixture.format == Format::jpeg) {
            ASSERT_TRUE(
                agrees(decode_from_memory(m.file, fixture.format), decoder_oracles::decode_with_turbojpeg(m.file)))
                << fixture.name << ", " << m.name << ", TurboJPEG";
        }
#endif
        ASSERT_TRUE(file.hold(m.file)) << "a scratch file cannot be written";
        for (std::size_t block : block_sizes) {
            ASSERT_TRUE(agrees(file.decode(fixture.format, block), library))
                << fixture.name << ", " << m.name << ", blocks of " << block << " bytes";
        }
    }
}

class Sweep : public testing::TestWithParam<SweptFixture> {};

TEST_P(Sweep, ToolReadsEveryMutationAsTheLibraryDoesInBlocksOfAnySize) {
    expect_tool_agrees_with_the_library(GetParam());
}

std::vector<SweptFixture> committed(Format format, const std::vector<std::string>& names) {
    std::vector<SweptFixture> fixtures;
    for (const std::string& name : names) {
        fixtures.push_back({name.substr(0, name.find('.')), format, committed_fixture(name)});
    }
    return fixtures;
}

INSTANTIATE_TEST_SUITE_P(
    Png, Sweep,
    testing::ValuesIn(committed(Format::png, {"pillow_grey1.png", "im_grey2.png", "im_grey4.png", "pillow_grey8.png",
                                              "pillow_grey16.png", "pillow_grey8_trns.png", "pillow_rgb8.png",
                                              "pillow_rgb8_trns.png", "im_rgb16.png", "pillow_palette.png",
                                              "pillow_palette_trns.png", "pillow_grey_alpha8.png", "pillow_rgba8.png",
                                              "im_rgba16.png", "im_rgba8_interlaced.png"})),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Jpeg, Sweep,
                         testing::ValuesIn(committed(Format::jpeg,
                                                     {"pillow_baseline_420.jpg", "pillow_baseline_444.jpg",
                                                      "pillow_progressive_420.jpg", "pillow_grey.jpg",
                                                      "im_baseline_422.jpg", "im_progressive_444.jpg"})),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(MadeJpeg, Sweep,
                         testing::Values(SweptFixture{"arithmetic", Format::jpeg, compressed(arithmetic_recipe)},
                                         SweptFixture{"cmyk", Format::jpeg, compressed(cmyk_recipe)},
                                         SweptFixture{"ycck", Format::jpeg, compressed(ycck_recipe)}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
