#pragma once

#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace rodevirevi_test {

// Filled into buffers before a call, so that a stray write or a missing terminator shows.
constexpr uint8_t kMarker = 0xA5;

template <size_t N>
std::array<uint8_t, N> marked() {
    std::array<uint8_t, N> buf;
    buf.fill(kMarker);
    return buf;
}

inline void set_property(const std::string &key, const std::string &value) {
    ASSERT_EQ(0, property_set(key.c_str(), value.c_str())) << key << "=" << value;
}

inline std::string hex(const uint8_t *bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

}  // namespace rodevirevi_test
