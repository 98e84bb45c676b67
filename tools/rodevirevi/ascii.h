// Character classes of the C locale, whatever locale the tool runs in.
#pragma once

#include <cstdint>

namespace rodevirevi_tool {

inline bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

inline bool is_hex_digit(uint8_t c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool is_printable(uint8_t c) {
    return c >= 0x20 && c < 0x7f;
}

}  // namespace rodevirevi_tool
