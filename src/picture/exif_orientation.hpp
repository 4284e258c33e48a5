// The orientation a camera writes into a JPEG's EXIF data: how the stored
// picture is turned or mirrored to show it as it was taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgreel::picture {

// EXIF's values: 1 as stored, 2 mirrored left to right, 3 turned 180
// degrees, 4 mirrored top to bottom, 5 mirrored along the main diagonal,
// 6 turned 90 degrees clockwise, 7 mirrored along the other diagonal, 8
// turned 90 degrees counter-clockwise.
inline constexpr int upright = 1;
inline constexpr int highest_orientation = 8;

// The data of an APP1 segment (after its length) is EXIF data.
bool holds_exif(const std::uint8_t* data, std::size_t size);

// The orientation in the data of an APP1 segment, or upright when the
// segment is not EXIF data or holds no sound orientation.
int orientation_of_exif(const std::uint8_t* data, std::size_t size);

// Shown with its width and height exchanged.
inline bool turned_sideways(int orientation) { return orientation >= 5; }

// Where each stored pixel goes in the picture as shown, row after row from
// the top-left pixel: stored pixel (x, y) of a width x height picture lands
// at first + x * across + y * down.
struct ShownPlacement {
    std::int64_t first;
    std::int64_t across;
    std::int64_t down;
};

ShownPlacement placement_for(int orientation, std::int64_t width, std::int64_t height);

}  // namespace cgreel::picture
