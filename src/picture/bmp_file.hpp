// BMP pictures in and out of the working colour planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cgreel/records.hpp"
#include "platform/byte_source.hpp"
#include "platform/files.hpp"

namespace cgreel::picture {

// Why a file was not loaded; none when it was.
enum class BmpRefusal {
    none,
    cannot_open,
    read_failed,              // the file could not be read to its end
    short_header,             // fewer than the 54 header bytes, or a header past the end
    not_bmp,                  // no "BM" signature
    short_info_header,        // information header below 40 bytes
    bad_dimensions,           // width 0 or less, or height 0
    too_large,                // more pixels than the planes hold
    unsupported_depth,        // not 4, 8 or 24 bits per pixel
    unsupported_compression,  // or RLE for another depth or stored top-down
};

// Rows are read in pieces of at most this many pixels, so that the gather
// buffers stay small however wide a picture is. Even, so that a piece of
// 4-bit data starts on a whole byte.
inline constexpr std::int32_t piece_pixels = 4096;
inline constexpr int bytes_per_bgr_pixel = 3;

struct Palette {
    std::uint8_t blue[palette_capacity];
    std::uint8_t green[palette_capacity];
    std::uint8_t red[palette_capacity];
};

// The reader's working set. The palette outlives a load: entries above a
// file's own palette keep what an earlier picture of the run left there.
struct BmpReader {
    Palette palette;
    // Of the last picture read: how many palette entries its file gave, and
    // the highest index its pixels used (-1 for none), so that a picture
    // whose pixels took colours an earlier picture left is known.
    std::int32_t palette_entries;
    std::int32_t highest_index;
    // The file the last picture came from, so that no output replaces it.
    platform::FileIdentity file_identity;
    std::uint8_t header_bytes[bmp_header_bytes];
    // A piece of a row that does not lie whole in the source's block is
    // gathered here.
    std::uint8_t row_bytes[bytes_per_bgr_pixel * piece_pixels];
    std::uint8_t nibble_indices[piece_pixels];
    platform::ByteSource file_source;
};

// True when the last picture read used palette entries its own file did not
// give: its colours depend on the pictures read before it.
inline bool palette_borrowed(const BmpReader& reader) { return reader.highest_index >= reader.palette_entries; }

// Reads the BMP at path into planes.
BmpRefusal load_bmp(BmpReader& reader, platform::FileLayer& files, ColorPlanes& planes, const char* path);

// Decodes from an open source. After a refusal the planes' size is as it was;
// after any refusal but read_failed the planes and the palette are too.
BmpRefusal read_bmp(BmpReader& reader, platform::ByteSource& source, ColorPlanes& planes);

inline constexpr std::size_t preview_block_bytes = 64 * 1024;

struct PreviewWriter {
    // Output goes out in blocks of this buffer; the header fills its start.
    std::uint8_t block[preview_block_bytes];
};

// Writes the planes as a 24-bit BMP.
platform::WriteResult write_preview_bmp(PreviewWriter& writer, platform::FileLayer& files, const ColorPlanes& planes,
                                        const char* path);

}  // namespace cgreel::picture
