// Byte counts given on the command line.
#pragma once

#include <cstdint>
#include <string>

namespace rodevirevi_tool {

constexpr uint32_t kMaxByteCount = 4096;
constexpr uint32_t kDefaultReadCapacity = 4096;
constexpr uint32_t kMaxReadCapacity = 1024 * 1024;

// A decimal count from 1 to `max`; anything else (sign, blanks, zero, too large) is misuse.
uint32_t parse_count(const std::string &text, uint32_t max);

}  // namespace rodevirevi_tool
