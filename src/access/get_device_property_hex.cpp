#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "access/property_value.h"
#include "rodevirevi.h"

namespace {

// Pairs are converted one at a time with strtol's own rules (white space, sign, case), so an
// odd digit at the end or a stray character decodes exactly as callers have always seen it.
uint8_t decode_pair(const char *pair_start) {
    const char pair[3] = {pair_start[0], pair_start[1], '\0'};
    return static_cast<uint8_t>(strtol(pair, nullptr, 16));
}

}  // namespace

int get_device_property_hex(const char *name, uint8_t *out, uint32_t len) {
    char text[rodevirevi::kPropertyValueSize] = {};
    if (name == nullptr || out == nullptr || len == 0) {
        return 0;
    }
    memset(out, 0, len);
    // Straight from the property service: the buffer holds the longest value, and going through
    // get_device_property() would stack its own copy of the value on top of this one.
    property_get(name, text, nullptr);
    if (2 * static_cast<uint64_t>(len) < strlen(text)) {
        return -ENOMEM;
    }
    // Pairs from index 46 on start at the always-zero last byte or past the buffer: they decode as
    // 0, which memset already stored.
    const uint32_t pairs_in_buffer = sizeof text / 2;
    const uint32_t pairs = len < pairs_in_buffer ? len : pairs_in_buffer;
    for (uint32_t i = 0; i < pairs; ++i) {
        out[i] = decode_pair(&text[2 * i]);
    }
    return 0;
}
