#include <cutils/properties.h>

#include <cerrno>
#include <cstring>

#include "access/hex_pair.h"
#include "rodevirevi.h"

int get_device_property_hex(const char *name, uint8_t *out, uint32_t len) {
    if (name == nullptr || out == nullptr || len == 0) {
        return 0;
    }
    // Straight from the property service: going through get_device_property() would stack its
    // own copy of the value on top of this one.
    char text[PROPERTY_VALUE_MAX];
    property_get(name, text, nullptr);
    const size_t length = strlen(text);
    if (2 * static_cast<uint64_t>(len) < length) {
        memset(out, 0, len);
        return -ENOMEM;
    }
    // An odd last digit pairs with the terminator and stands alone; every pair after the text
    // would start at a terminator and decode as 0.
    const size_t pairs = (length + 1) / 2;
    for (size_t i = 0; i < pairs; ++i) {
        out[i] = rodevirevi::decode_hex_pair(text[2 * i], text[2 * i + 1]);
    }
    memset(out + pairs, 0, len - pairs);
    return 0;
}
