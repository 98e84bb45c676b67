#include <errno.h>

#include "rodevirevi.h"

namespace {

constexpr uint32_t kProcIdSize = 40;

}  // namespace

// The decoder clears whatever the digits do not reach, on success and failure alike.
int get_proc_id(uint8_t *out, uint32_t len) {
    if (out == nullptr) {
        return -EINVAL;
    }
    if (len != kProcIdSize) {
        return -EFBIG;
    }
    return get_device_property_hex("ro.boot.binfo.processor_id", out, kProcIdSize);
}
