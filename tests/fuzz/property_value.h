#pragma once

#include <cutils/properties.h>

#include <string>

namespace rodevirevi_fuzz {

// The value that the fuzzer's bytes make of a property: the service stores C strings of at most
// PROPERTY_VALUE_MAX - 1 characters, so the bytes end at the first NUL or at that length.
inline std::string property_value(const std::string &bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    return text.substr(0, PROPERTY_VALUE_MAX - 1);
}

}  // namespace rodevirevi_fuzz
