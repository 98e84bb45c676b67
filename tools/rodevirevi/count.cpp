#include "count.h"

#include "ascii.h"
#include "cli.h"

namespace rodevirevi_tool {

uint32_t parse_count(const std::string &text, uint32_t max) {
    bool digits_only = !text.empty();
    uint64_t count = 0;
    for (const char c : text) {
        digits_only = digits_only && is_digit(static_cast<uint8_t>(c));
        // Stops growing once past `max`, so that no number of digits can overflow it.
        if (digits_only && count <= max) {
            count = count * 10 + static_cast<uint64_t>(c - '0');
        }
    }
    if (!digits_only || count == 0 || count > max) {
        throw Misuse("'" + text + "' is not a count from 1 to " + std::to_string(max));
    }
    return static_cast<uint32_t>(count);
}

}  // namespace rodevirevi_tool
