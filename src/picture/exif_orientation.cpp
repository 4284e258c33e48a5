/*
 * Finds the orientation in an APP1 segment and turns an orientation into index steps for laying
 * out pixels. The bytes after the signature become a Tiff, whose byte order must be settled before
 * any other number in it is read. Data that is cut short or malformed ends as upright, so callers
 * have no failure to handle.
 */
#include "picture/exif_orientation.hpp"

#include <cstring>

namespace cgreel::picture {
namespace {

constexpr std::uint8_t exif_signature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t tiff_magic = 42;
constexpr std::uint16_t orientation_tag = 0x0112;
constexpr std::uint16_t short_type = 3;
constexpr std::size_t tiff_header_bytes = 8;
constexpr std::size_t entry_count_bytes = 2;
constexpr std::size_t entry_bytes = 12;

// The TIFF data after the signature, read in its own byte order; every
// read stays inside it.
struct Tiff {
    const std::uint8_t* bytes;
    std::size_t size;
    bool big_endian;
};

// Checks no bounds, so callers test the range first. The most significant byte is taken first:
// little-endian 12 01 is read from its end and gives 0x0112.
std::uint32_t number_at(const Tiff& tiff, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint32_t byte = tiff.bytes[at + (tiff.big_endian ? i : width - 1 - i)];
        value = value << 8 | byte;
    }
    return value;
}

std::uint16_t u16_at(const Tiff& tiff, std::size_t at) { return static_cast<std::uint16_t>(number_at(tiff, at, 2)); }
std::uint32_t u32_at(const Tiff& tiff, std::size_t at) { return number_at(tiff, at, 4); }

bool read_byte_order(Tiff& tiff) {
    if (tiff.size < tiff_header_bytes || tiff.bytes[0] != tiff.bytes[1]) return false;
    if (tiff.bytes[0] != 'I' && tiff.bytes[0] != 'M') return false;
    tiff.big_endian = tiff.bytes[0] == 'M';
    return u16_at(tiff, 2) == tiff_magic;
}

// The value of the first orientation entry of the first IFD, or upright.
int orientation_in(const Tiff& tiff) {
    const std::uint32_t first_ifd = u32_at(tiff, 4);
    // Comparing first keeps the subtraction from wrapping when the offset points past the end.
    if (first_ifd > tiff.size || tiff.size - first_ifd < entry_count_bytes) return upright;
    const std::size_t entries = u16_at(tiff, first_ifd);
    for (std::size_t k = 0; k < entries; ++k) {
        const std::size_t at = first_ifd + entry_count_bytes + k * entry_bytes;
        // The entry count comes from the file, so each entry is checked; a directory cut short is
        // still searched as far as it goes.
        if (at + entry_bytes > tiff.size) return upright;
        if (u16_at(tiff, at) != orientation_tag) continue;
        if (u16_at(tiff, at + 2) != short_type || u32_at(tiff, at + 4) != 1) return upright;
        // A short fills the first two bytes of the four-byte value field; reading all four would
        // give 6 << 16 for a big-endian 6.
        const int value = u16_at(tiff, at + 8);
        return value >= upright && value <= highest_orientation ? value : upright;
    }
    return upright;
}

}  // namespace

bool holds_exif(const std::uint8_t* data, std::size_t size) {
    return size >= sizeof exif_signature && std::memcmp(data, exif_signature, sizeof exif_signature) == 0;
}

int orientation_of_exif(const std::uint8_t* data, std::size_t size) {
    if (!holds_exif(data, size)) return upright;
    Tiff tiff{data + sizeof exif_signature, size - sizeof exif_signature, false};
    return read_byte_order(tiff) ? orientation_in(tiff) : upright;
}

ShownPlacement placement_for(int orientation, std::int64_t width, std::int64_t height) {
    // The shown picture's row length.
    const std::int64_t row = turned_sideways(orientation) ? height : width;
    // For 6 with 3 x 2 stored pixels, row is 2 and the result {1, 2, -1}: stored (0, 0) lands at
    // 1, the top right, and (2, 1) at 1 + 4 - 1 = 4, the bottom left.
    switch (orientation) {
    case 2: return {width - 1, -1, row};
    case 3: return {(height - 1) * row + width - 1, -1, -row};
    case 4: return {(height - 1) * row, 1, -row};
    case 5: return {0, row, 1};
    case 6: return {height - 1, row, -1};
    case 7: return {(width - 1) * row + height - 1, -row, -1};
    case 8: return {(width - 1) * row, -row, 1};
    default: return {0, 1, row};
    }
}

}  // namespace cgreel::picture
