// PICS streams spelled out bit by bit, as the format's tables write them,
// for the tests of the codec and of the container checker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pics_stream {

using Bytes = std::vector<std::uint8_t>;

// Stream bits as written in the format's tables: first bit leftmost, spaces
// for readability. Bit b goes to byte b / 8 at position b % 8.
inline Bytes pack_stream_bits(const std::string& bits) {
    Bytes bytes;
    int b = 0;
    for (char c : bits) {
        if (c == ' ') continue;
        if (b % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() = static_cast<std::uint8_t>(bytes.back() | (1 << (b % 8)));
        ++b;
    }
    return bytes;
}

inline std::string stream_bits(const Bytes& bytes, int bit_count) {
    std::string bits;
    for (int b = 0; b < bit_count; ++b) bits += ((bytes[b / 8] >> (b % 8)) & 1) ? '1' : '0';
    return bits;
}

// n + 2 in binary behind as many zeros as it has digits after its first 1,
// less one.
inline std::string gamma(int n) {
    std::string binary;
    for (unsigned v = static_cast<unsigned>(n) + 2; v != 0; v >>= 1) binary.insert(0, 1, (v & 1) ? '1' : '0');
    return std::string(binary.size() - 2, '0') + binary;
}

}  // namespace pics_stream
