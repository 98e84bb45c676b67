#include "identity/boot_text.h"

#include <cutils/properties.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include "rodevirevi.h"

namespace rodevirevi {

int read_boot_text(const char *key, char *buf, uint32_t len) {
    if (buf == nullptr || len == 0) {
        return -EINVAL;
    }
    // With room for the longest value the reader cannot fail and pads every byte itself, so it
    // has the last word: a jump rather than a call.
    if (len >= PROPERTY_VALUE_MAX && len <= INT_MAX) {
        return get_device_property(key, buf, static_cast<int>(len));
    }
    // Room beyond INT_MAX is room all the same: a huge buffer must not turn into a negative
    // capacity and a false "does not fit".
    const int room = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    const int status = get_device_property(key, buf, room);
    // A success pads all `room` bytes, so only what lies past them needs clearing, and after a
    // failure the whole buffer does.
    const uint32_t cleared = status == 0 ? static_cast<uint32_t>(room) : 0;
    if (cleared < len) {
        memset(buf + cleared, 0, len - cleared);
    }
    return status;
}

}  // namespace rodevirevi
