// Reading pictures into the working colour planes: BMP of every depth and
// header the tool takes, and PNG and JPEG, told apart by their first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "picture/color_planes.hpp"
#include "picture/decode_arena.hpp"
#include "picture/encoded_decoders.hpp"
#include "picture/foreign_picture.hpp"
#include "picture/picture_rows.hpp"
#include "platform/byte_source.hpp"
#include "platform/files.hpp"

namespace cgreel::picture {

// Why a file was not loaded; none when it was.
enum class PictureRefusal {
    none,
    cannot_open,
    read_failed,              // the file could not be read to its end
    short_header,             // the file ends inside its headers
    not_bmp,                  // no "BM" signature
    short_info_header,        // an information header of neither 12 nor at least 40 bytes
    bad_dimensions,           // width 0 or less, or height 0
    too_large,                // more pixels than can be read (see PictureFacts::large)
    unsupported_depth,        // a bit count the header's kind does not take
    unsupported_compression,  // or one the depth or the row order does not take
    unusable_masks,           // bit field masks that are empty, split, or cut off
    undecodable,              // a PNG or JPEG that does not decode
};

// BMP information headers of a kind of their own: OS/2 1.x, and OS/2 2.x,
// whose compression 3 is Huffman coding, not bit fields.
inline constexpr std::uint32_t os2_core_header_bytes = 12;
inline constexpr std::uint32_t os2_header_bytes = 64;

enum class PictureKind { bmp, png, jpeg };

// The kind of picture a file's first count bytes begin as: a PNG or a JPEG
// by its signature, and anything else bmp, for a BMP's headers to judge.
PictureKind picture_kind_of(const std::uint8_t* bytes, std::size_t count);

// Whether they begin with a BMP's signature.
bool begins_as_bmp(const std::uint8_t* bytes, std::size_t count);

// What a picture's headers say, as far as they were read before a refusal:
// fields not reached are 0.
struct PictureFacts {
    PictureKind kind = PictureKind::bmp;
    std::int64_t width = 0;
    std::int64_t height = 0;            // as stored: a BMP stored top row first has it negative
    int bits = 0;                       // per pixel, of a BMP
    std::uint32_t compression = 0;      // of a BMP
    std::uint32_t header_bytes = 0;     // a BMP's information header
    std::uint64_t file_bytes = 0;       // or platform::unknown_length
    LargeReason large = LargeReason::none;  // why it is too large
    ForeignKind foreign = ForeignKind::none;  // of a file refused for its first bytes
    // How a PNG or JPEG larger than the planes is brought within them, how a
    // JPEG is shown (see exif_orientation.hpp), and the size a load gives.
    int scale_eighths = full_scale;
    int reduction = 1;
    int orientation = 1;
    std::int64_t loaded_width = 0;
    std::int64_t loaded_height = 0;
};

// Rows are read in pieces of at most this many pixels, so that the gather
// buffers stay small however wide a picture is. A multiple of 8, so that a
// piece of 1-bit data starts on a whole byte.
inline constexpr std::int32_t piece_pixels = 4096;
inline constexpr int max_bytes_per_pixel = 4;

struct Palette {
    std::uint8_t blue[palette_capacity];
    std::uint8_t green[palette_capacity];
    std::uint8_t red[palette_capacity];
};

// Where a read leaves the picture.
enum class PictureForm {
    planes,
    stored_rows,  // three bytes a pixel, in the rows its file or decoder stored
};

// What a read may leave: a caller that resamples the picture at once takes
// stored rows too.
enum class PictureTarget { planes, planes_or_rows };

// The rows of a BMP left as stored rows that are in memory, counted in the
// order the file stores them: the block in the arena holds rows first to
// end - 1, and the file stands right after them. The block has room for
// every row of the picture.
struct RowBand {
    std::uint8_t* block;  // null when the rows are all in memory already
    std::int32_t first;
    std::int32_t end;
};

// The decoders' state: what one picture's reading works with, started
// afresh by each load.
struct DecoderState {
    std::uint8_t header_bytes[bmp_header_bytes];
    // A piece of a row that does not lie whole in the source's block is
    // gathered here.
    std::uint8_t row_bytes[max_bytes_per_pixel * piece_pixels];
    std::uint8_t piece_indices[piece_pixels];
    // A PNG or JPEG picture's decoding, a BMP's alpha, and its stored rows.
    DecodeArena arena;
    JpegDecoderHandle jpeg;  // made at the first JPEG
    // Held while a picture that is kept whole is decoded; shared by the
    // pictures in flight, null when there is one.
    std::mutex* whole_pictures = nullptr;
    PictureKind kind;  // of the last picture read
    PictureForm form;
    PictureRows rows;  // of a picture left as stored rows
    RowBand band;
};

// The palette outlives a load: entries above a file's own palette keep what
// an earlier picture of the run left there.
struct CarriedPalette {
    Palette colours;
    // Of the last picture read: how many palette entries its file gave, and
    // the highest index its pixels used (-1 for none), so that a picture
    // whose pixels took colours an earlier picture left is known.
    std::int32_t file_entries;
    std::int32_t highest_index;
};

// The reader's working set.
struct PictureReader {
    DecoderState decoder;
    platform::ByteSource file_source;
    CarriedPalette palette;
    // The file the last picture came from, so that no output replaces it.
    platform::FileIdentity input_identity;
};

// True when the last picture read used palette entries its own file did not
// give: its colours depend on the pictures read before it.
inline bool palette_borrowed(const PictureReader& reader) {
    return reader.palette.highest_index >= reader.palette.file_entries;
}

// The file at path as the reader's source, read read_bytes at a time; false
// when it cannot be opened.
bool open_picture_file(PictureReader& reader, platform::FileLayer& files, const char* path,
                       std::size_t read_bytes = platform::source_block_bytes);
void close_picture_file(PictureReader& reader);

// Reads the picture at path into planes.
PictureRefusal load_picture(PictureReader& reader, platform::FileLayer& files, ColorPlanes& planes, const char* path);

// Decodes from an open source, whatever kind of picture it holds, into
// planes, or with target planes_or_rows a picture of three bytes a pixel
// as its stored rows: a BMP's are read by read_picture_rows, once the caller
// knows which it needs. After a refusal the planes' size is as it was; after
// any refusal but read_failed the planes and the palette are too.
PictureRefusal read_picture(PictureReader& reader, platform::ByteSource& source, ColorPlanes& planes,
                            PictureTarget target = PictureTarget::planes);

// Of a picture left as stored rows, makes reader.rows hold at least the rows
// of needed, counted from the top. Rows are read in the file's order: the
// rows before needed's are let go, and rows after it are read on to make
// band_rows in memory, but none past those of window. No call may need a
// row that the file stores before one an earlier call needed; rows no call
// needs may be passed over unread.
PictureRefusal read_picture_rows(PictureReader& reader, platform::ByteSource& source, RowSpan needed,
                                 RowSpan window, std::int32_t band_rows);

// The two kinds, for a source known to hold them.
PictureRefusal read_bmp(PictureReader& reader, platform::ByteSource& source, ColorPlanes& planes, PictureTarget target);
PictureRefusal read_encoded_picture(PictureReader& reader, platform::ByteSource& source, PictureKind kind,
                                    ColorPlanes& planes, PictureTarget target);

// Reads as much of the picture at path as a load reads before it can refuse
// it, and says what load_picture would refuse, without decoding a pixel: a
// BMP's headers and bit field masks, a PNG's IHDR, a JPEG's headers up to
// its first scan. A PNG or JPEG that passes may still fail to decode, and a
// BMP's pixels may fail to read. The file's identity is kept as a load keeps
// it.
PictureRefusal inspect_picture(PictureReader& reader, platform::FileLayer& files, const char* path,
                               PictureFacts& facts);

// The same from an open source.
PictureRefusal inspect_source(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts);
PictureRefusal inspect_bmp(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts);
PictureRefusal inspect_encoded_picture(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts);

// A channel c seen through alpha a, laid on white.
inline std::uint8_t on_white(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

}  // namespace cgreel::picture
