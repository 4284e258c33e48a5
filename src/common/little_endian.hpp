// Integers in every file the tool reads or writes are little-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace cgreel {

// Each byte is promoted to int before the shift, so bytes[1] << 8 keeps its high bits: 34 12 gives
// 0x1234.
inline std::uint16_t u16_at(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t u32_at(const std::uint8_t* bytes) {
    // The casts come before the shifts because a promoted byte of 0x80 or more, shifted by 24,
    // would run into the sign bit of an int.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::int32_t s32_at(const std::uint8_t* bytes) { return static_cast<std::int32_t>(u32_at(bytes)); }

// Takes 32 bits but stores only the low 16; put_u32 relies on this when it passes its whole value
// for the low half.
inline void put_u16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32(std::uint8_t* at, std::uint32_t value) {
    put_u16(at, value);
    put_u16(at + 2, value >> 16);
}

// Appending forms, for files built up front to back.
inline void push_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void push_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    push_u16(out, value);
    push_u16(out, value >> 16);
}

}  // namespace cgreel
