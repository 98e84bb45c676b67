// The hex decoder must give, for every pair of characters, exactly what strtol(pair, NULL, 16)
// gives, since that is what callers have always seen: white space, signs, a "0x" prefix, stray
// characters and a lone last digit included. Each pair goes through get_device_property_hex() as
// part of a property's value, many pairs to a value.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

using rodevirevi_test::set_property;

constexpr char kKey[] = "test.hex_pair";
// As many whole pairs as the longest value holds.
constexpr size_t kPairsPerValue = (PROPERTY_VALUE_MAX - 1) / 2;

uint8_t strtol_pair(char first, char second) {
    const char pair[3] = {first, second, '\0'};
    return static_cast<uint8_t>(strtol(pair, nullptr, 16));
}

std::string show(unsigned char first, unsigned char second) {
    std::ostringstream out;
    out << std::hex << "0x" << static_cast<int>(first) << " 0x" << static_cast<int>(second);
    return out.str();
}

// Collects what differs, so that a fault shows the pairs it hits rather than one of them.
class Mismatches {
  public:
    void check(unsigned char first, unsigned char second, uint8_t expected, uint8_t decoded) {
        ++checked_;
        if (expected != decoded && list_.size() < 20) {
            list_.push_back(show(first, second) + ": strtol " + std::to_string(expected) +
                            ", decoded " + std::to_string(decoded));
        }
        failed_ += expected != decoded ? 1 : 0;
    }
    size_t checked() const {
        return checked_;
    }
    std::string report() const {
        std::string text = std::to_string(failed_) + " of " + std::to_string(checked_) + "\n";
        for (const std::string &line : list_) {
            text += line + "\n";
        }
        return text;
    }
    bool none() const {
        return failed_ == 0;
    }

  private:
    size_t checked_ = 0;
    size_t failed_ = 0;
    std::vector<std::string> list_;
};

// Decodes `text` into `len` bytes through the library.
std::vector<uint8_t> decode(const std::string &text, uint32_t len) {
    set_property(kKey, text);
    std::vector<uint8_t> out(len, 0xA5);
    EXPECT_EQ(0, get_device_property_hex(kKey, out.data(), len)) << text.size() << " characters";
    return out;
}

// Every first character that can stand in a value (all but the terminator) against every second
// one, kPairsPerValue pairs to a call. The pairs after the value's end, which start at its
// terminator, must give what strtol gives for an empty string.
TEST(HexPairExhaustive, EveryTwoCharacterPairDecodesAsStrtol) {
    Mismatches mismatches;
    for (int first = 1; first < 256; ++first) {
        for (int second = 1; second < 256; second += kPairsPerValue) {
            std::string text;
            for (int c = second; c < 256 && c < second + static_cast<int>(kPairsPerValue); ++c) {
                text += static_cast<char>(first);
                text += static_cast<char>(c);
            }
            const size_t pairs = text.size() / 2;
            const std::vector<uint8_t> out = decode(text, kPairsPerValue + 1);
            for (size_t i = 0; i < pairs; ++i) {
                const auto c = static_cast<unsigned char>(text[2 * i + 1]);
                mismatches.check(static_cast<unsigned char>(first), c,
                                 strtol_pair(static_cast<char>(first), static_cast<char>(c)),
                                 out[i]);
            }
            for (size_t i = pairs; i < out.size(); ++i) {
                mismatches.check(0, 0, strtol_pair('\0', '\0'), out[i]);
            }
        }
    }
    EXPECT_TRUE(mismatches.none()) << mismatches.report();
    EXPECT_LE(255u * 255u, mismatches.checked());
}

// A value of odd length ends in a digit that pairs with the terminator; every character in that
// place, after a full value's worth of pairs and after none.
TEST(HexPairExhaustive, EveryLoneLastCharacterDecodesAsStrtol) {
    const std::string lead(2 * (kPairsPerValue - 1), '7');
    Mismatches mismatches;
    for (int last = 1; last < 256; ++last) {
        for (const std::string &before : {std::string(), lead}) {
            const std::string text = before + static_cast<char>(last);
            const uint32_t len = static_cast<uint32_t>(before.size() / 2 + 1);
            const std::vector<uint8_t> out = decode(text, len);
            mismatches.check(static_cast<unsigned char>(last), 0,
                             strtol_pair(static_cast<char>(last), '\0'), out[len - 1]);
        }
    }
    EXPECT_TRUE(mismatches.none()) << mismatches.report();
}

}  // namespace
