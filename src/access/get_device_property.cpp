#include <cutils/properties.h>
#include <errno.h>
#include <string.h>

#include "rodevirevi.h"

int get_device_property(const char *name, char *value, int len) {
    if (name == nullptr || value == nullptr || len == 0) {
        return -EINVAL;
    }
    if (len < 0) {
        return -ENOMEM;
    }
    // Room for the longest value: the service writes straight into the caller's buffer, and only
    // the padding is left to add.
    if (len >= PROPERTY_VALUE_MAX) {
        const int found_len = property_get(name, value, nullptr);
        memset(value + found_len, 0, static_cast<size_t>(len - found_len));
        return 0;
    }
    // Otherwise the value must be seen whole before it may touch the caller's buffer.
    char found[PROPERTY_VALUE_MAX];
    const int found_len = property_get(name, found, nullptr);
    if (len - 1 < found_len) {
        return -ENOMEM;
    }
    memcpy(value, found, static_cast<size_t>(found_len));
    memset(value + found_len, 0, static_cast<size_t>(len - found_len));
    return 0;
}
