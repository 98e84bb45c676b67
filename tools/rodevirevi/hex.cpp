/*
 * Turns bytes into hex digits and back for the commands. Encoding accepts any bytes, while
 * decoding checks the whole text before it converts a single pair.
 */
#include "hex.h"

#include "ascii.h"
#include "cli.h"

namespace rodevirevi_tool {

namespace {

// Takes only a character that is_hex_digit accepted; any other would give a meaningless number.
uint8_t digit_value(uint8_t c) {
    if (is_digit(c)) {
        return static_cast<uint8_t>(c - '0');
    }
    // Setting bit 0x20 lowers the case: 'A' (0x41) becomes 'a' (0x61), which gives 10.
    return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

}  // namespace

std::string to_hex(const uint8_t *bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

std::string to_hex(const Bytes &bytes) {
    return to_hex(bytes.data(), bytes.size());
}

Bytes parse_hex(const std::string &text) {
    if (text.empty()) {
        throw Misuse("no hex digits given");
    }
    for (const char c : text) {
        if (!is_hex_digit(static_cast<uint8_t>(c))) {
            throw Misuse("'" + text + "' is not hex");
        }
    }
    // Comes after the digit check, so "xyz" is called not hex rather than odd.
    if (text.size() % 2 != 0) {
        throw Misuse("'" + text + "' is an odd number of hex digits");
    }
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const auto high = digit_value(static_cast<uint8_t>(text[i]));
        const auto low = digit_value(static_cast<uint8_t>(text[i + 1]));
        // The first digit is the high half: "a5" gives 10 << 4 | 5, which is 165.
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

}  // namespace rodevirevi_tool
