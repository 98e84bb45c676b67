#include <errno.h>
#include <string.h>

#include "rodevirevi.h"

namespace {

constexpr uint32_t kProcIdSize = 40;

}  // namespace

int get_proc_id(uint8_t *out, uint32_t len) {
    if (out == nullptr) {
        return -EINVAL;
    }
    if (len != kProcIdSize) {
        return -EFBIG;
    }
    memset(out, 0, kProcIdSize);
    return get_device_property_hex("ro.boot.binfo.processor_id", out, kProcIdSize);
}
