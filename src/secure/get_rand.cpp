#include "rodevirevi.h"
#include "secure_service.h"

int get_rand(uint8_t *buf, uint32_t len) {
    if (buf == nullptr) {
        return -1;
    }
    // The service's result is the caller's result: nothing may follow the call.
    return ss_get_rand(buf, len);
}
