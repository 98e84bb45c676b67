#include "identity/boot_text.h"

#include <cerrno>
#include <cstring>

#include "rodevirevi.h"

namespace rodevirevi {

int read_boot_text(const char *key, char *buf, uint32_t len) {
    if (buf == nullptr || len == 0) {
        return -EINVAL;
    }
    memset(buf, 0, len);
    return get_device_property(key, buf, static_cast<int>(len));
}

}  // namespace rodevirevi
