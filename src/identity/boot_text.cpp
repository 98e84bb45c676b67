#include "identity/boot_text.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "rodevirevi.h"

namespace rodevirevi {

int read_boot_text(const char *key, char *buf, uint32_t len) {
    if (buf == nullptr || len == 0) {
        return -EINVAL;
    }
    // Room beyond INT_MAX is room all the same: a huge buffer must not turn into a negative
    // capacity and a false "does not fit".
    const int room = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    // A success pads all `room` bytes, so only a failure, or room past INT_MAX, needs clearing.
    const int status = get_device_property(key, buf, room);
    if (status != 0) {
        memset(buf, 0, len);
    } else if (len > static_cast<uint32_t>(room)) {
        memset(buf + room, 0, len - static_cast<uint32_t>(room));
    }
    return status;
}

}  // namespace rodevirevi
