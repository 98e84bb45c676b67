#include <cutils/properties.h>
#include <errno.h>
#include <string.h>

#include "access/hex_pair.h"
#include "rodevirevi.h"

int get_device_property_hex(const char *name, uint8_t *out, uint32_t len) {
    if (name == nullptr || out == nullptr || len == 0) {
        return 0;
    }
    // Straight from the property service: going through get_device_property() would stack a
    // second value buffer on top of this one, past the stack budget of a query.
    char text[PROPERTY_VALUE_MAX];
    const int length = property_get(name, text, nullptr);
    if (2 * static_cast<uint64_t>(len) < static_cast<uint64_t>(length)) {
        memset(out, 0, len);
        return -ENOMEM;
    }
    // An odd last digit pairs with the terminator and stands alone; the pairs after the text would
    // start at or past it and decode as 0, which only needs storing.
    const auto pairs = static_cast<uint32_t>(length + 1) / 2;
    rodevirevi::decode_hex_pairs(text, out, pairs);
    if (len > pairs) {
        memset(out + pairs, 0, len - pairs);
    }
    return 0;
}
