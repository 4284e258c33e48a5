#include "container/beta_codec.hpp"

namespace cgreel::container {
namespace {

// Each group of eight pixels fills four bytes: pixel k in the high nibble of
// byte k, pixel k + 4 in its low nibble.
constexpr int pixels_per_group = 8;
constexpr int bytes_per_group = 4;

}  // namespace

void pack_beta_frame(const LevelFrame& frame, std::uint8_t* destination) {
    for (int group = 0; group < frame_pixels / pixels_per_group; ++group) {
        const std::uint8_t* pixels = frame.levels + group * pixels_per_group;
        std::uint8_t* bytes = destination + group * bytes_per_group;
        for (int k = 0; k < bytes_per_group; ++k) {
            bytes[k] = static_cast<std::uint8_t>(pixels[k] << 4 | pixels[k + bytes_per_group]);
        }
    }
}

void unpack_beta_frame(const std::uint8_t* bytes, LevelFrame& frame) {
    for (int group = 0; group < frame_pixels / pixels_per_group; ++group) {
        const std::uint8_t* packed = bytes + group * bytes_per_group;
        std::uint8_t* pixels = frame.levels + group * pixels_per_group;
        for (int k = 0; k < bytes_per_group; ++k) {
            pixels[k] = static_cast<std::uint8_t>(packed[k] >> 4);
            pixels[k + bytes_per_group] = static_cast<std::uint8_t>(packed[k] & 0x0F);
        }
    }
}

std::size_t beta_byte_of_pixel(int pixel) {
    return static_cast<std::size_t>(pixel / pixels_per_group * bytes_per_group + pixel % pixels_per_group % bytes_per_group);
}

}  // namespace cgreel::container
