#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rodevirevi_tool {

using Bytes = std::vector<uint8_t>;

// Lower-case digit pairs, two per byte.
std::string to_hex(const uint8_t *bytes, size_t count);
std::string to_hex(const Bytes &bytes);

// The bytes that digit pairs of either case spell; an empty, non-hex or odd text is misuse,
// named as such.
Bytes parse_hex(const std::string &text);

}  // namespace rodevirevi_tool
