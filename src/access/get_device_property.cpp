#include <errno.h>
#include <string.h>

#include "access/property_value.h"
#include "rodevirevi.h"

int get_device_property(const char *name, char *value, int len) {
    char found[rodevirevi::kPropertyValueSize] = {};
    if (name == nullptr || value == nullptr || len == 0) {
        return -EINVAL;
    }
    const int found_len = property_get(name, found, nullptr);
    // Checked before `len - 1` is formed, so that INT_MIN cannot wrap into a huge copy.
    if (len < 0 || len - 1 < found_len) {
        return -ENOMEM;
    }
    strncpy(value, found, static_cast<size_t>(len) - 1);
    value[len - 1] = '\0';
    return 0;
}
