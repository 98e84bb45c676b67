#pragma once

#include <stddef.h>
#include <stdint.h>

namespace rodevirevi {

// What strtol(pair, nullptr, 16) gives for a pair of characters followed by a terminator, looked
// up instead of parsed. The first character picks a row and the second a column of a table that
// holds the pair's value:
//
//   - a digit (sixteen rows, one per value) is shifted up a place by a digit after it, and stands
//     alone before anything else: "4f" is 0x4f, "4z" and "0x" are 4 and 0;
//   - a blank or '+' lets the second count alone, if it is a digit: " f" and "+f" are 0x0f;
//   - a '-' lets it count negated, modulo 256 as the cast of strtol's result is: "-1" is 0xff;
//   - anything else, the terminator included, ends the number before it starts: "z4" is 0.
namespace hex_pair_table {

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

constexpr uint8_t kRowSign = 16;
constexpr uint8_t kRowMinus = 17;
constexpr uint8_t kRowNone = 18;
constexpr size_t kRows = 19;

constexpr uint8_t row_of(int c) {
    if (digit_of(c) >= 0) {
        return static_cast<uint8_t>(digit_of(c));
    }
    if (is_space(c) || c == '+') {
        return kRowSign;
    }
    return c == '-' ? kRowMinus : kRowNone;
}

// One byte for each character. Plain arrays in structs rather than std::array: the library is
// built against the C library's headers alone.
struct PerCharacter {
    uint8_t at[256];
};
struct Values {
    PerCharacter row[kRows];
};

constexpr PerCharacter make_rows() {
    PerCharacter rows{};
    for (int c = 0; c < 256; ++c) {
        rows.at[static_cast<size_t>(c)] = row_of(c);
    }
    return rows;
}

// The values of the pairs whose first character picks `row`, by their second character.
constexpr PerCharacter make_row(uint8_t row) {
    PerCharacter values{};
    for (int c = 0; c < 256; ++c) {
        const int digit = digit_of(c);
        int value = 0;
        if (row < kRowSign) {
            value = digit < 0 ? row : row * 16 + digit;
        } else if (digit >= 0 && row != kRowNone) {
            value = row == kRowMinus ? 256 - digit : digit;
        }
        values.at[static_cast<size_t>(c)] = static_cast<uint8_t>(value);
    }
    return values;
}

constexpr Values make_values() {
    Values values{};
    for (size_t row = 0; row < kRows; ++row) {
        values.row[row] = make_row(static_cast<uint8_t>(row));
    }
    return values;
}

inline constexpr PerCharacter kRow = make_rows();
inline constexpr Values kValue = make_values();

}  // namespace hex_pair_table

constexpr uint8_t decode_hex_pair(char first, char second) {
    const uint8_t row = hex_pair_table::kRow.at[static_cast<unsigned char>(first)];
    return hex_pair_table::kValue.row[row].at[static_cast<unsigned char>(second)];
}

// Decodes the first `count` pairs of `text` into `out`. The last of them may end at the text's
// terminator, as an odd last digit does.
inline void decode_hex_pairs(const char *text, uint8_t *out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = decode_hex_pair(text[2 * i], text[2 * i + 1]);
    }
}

}  // namespace rodevirevi
