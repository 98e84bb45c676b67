#include "hex.h"

#include "ascii.h"

namespace rodevirevi_tool {

namespace {

uint8_t digit_value(uint8_t c) {
    if (is_digit(c)) {
        return static_cast<uint8_t>(c - '0');
    }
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

std::optional<Bytes> parse_hex(const std::string &text) {
    if (text.empty() || text.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const auto high = static_cast<uint8_t>(text[i]);
        const auto low = static_cast<uint8_t>(text[i + 1]);
        if (!is_hex_digit(high) || !is_hex_digit(low)) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(digit_value(high) << 4 | digit_value(low)));
    }
    return bytes;
}

}  // namespace rodevirevi_tool
