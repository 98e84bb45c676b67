#pragma once

#include <array>
#include <cstdint>

namespace rodevirevi {

// What strtol(pair, nullptr, 16) gives for a pair of characters followed by a terminator, taken
// from three tables of 256 bytes instead: the first character is a digit, a blank or '+' (the
// second alone counts), a '-' (the second counts negated) or ends the number; the second is a
// digit, which shifts the first one up a place, or it ends the number.
//
//   pair = value[first] * scale[second] + sign[first] * value[second]
//
// covers every case: "4f" is 4 * 16 + 15, "4z" is 4 * 1 + 0, " f" and "+f" are 0 + 15, "-f" is
// -15, "0x" is 0, and "z4" is 0 * 16 + 0 * 4.
namespace hex_pair_tables {

constexpr int digit_of(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The white space of the C locale, which the property service's values are read in.
constexpr bool is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr std::array<uint8_t, 256> make_value() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<size_t>(c)] = static_cast<uint8_t>(digit_of(c) < 0 ? 0 : digit_of(c));
    }
    return table;
}

constexpr std::array<uint8_t, 256> make_scale() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<size_t>(c)] = digit_of(c) < 0 ? 1 : 16;
    }
    return table;
}

// -1 is stored as 0xff: the sum is taken modulo 256, as the cast of strtol's result is.
constexpr std::array<uint8_t, 256> make_sign() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool counts_next = digit_of(c) >= 0 || is_space(c) || c == '+';
        table[static_cast<size_t>(c)] = c == '-' ? 0xff : counts_next ? 1 : 0;
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> kValue = make_value();
inline constexpr std::array<uint8_t, 256> kScale = make_scale();
inline constexpr std::array<uint8_t, 256> kSign = make_sign();

}  // namespace hex_pair_tables

inline uint8_t decode_hex_pair(char first, char second) {
    namespace t = hex_pair_tables;
    const auto a = static_cast<unsigned char>(first);
    const auto b = static_cast<unsigned char>(second);
    return static_cast<uint8_t>(t::kValue[a] * t::kScale[b] + t::kSign[a] * t::kValue[b]);
}

}  // namespace rodevirevi
