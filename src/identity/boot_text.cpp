#include "identity/boot_text.h"

#include <errno.h>
#include <limits.h>
#include <string.h>

#include "rodevirevi.h"

namespace rodevirevi {

int read_boot_text(const char *key, char *buf, uint32_t len) {
    if (buf == nullptr || len == 0) {
        return -EINVAL;
    }
    memset(buf, 0, len);
    // Room beyond INT_MAX is room all the same: a huge buffer must not turn into a negative
    // capacity and a false "does not fit".
    const int room = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    return get_device_property(key, buf, room);
}

}  // namespace rodevirevi
