#include <cutils/properties.h>
#include <errno.h>
#include <string.h>

#include "rodevirevi.h"

int device_is_secure(int *secure) {
    if (secure == nullptr) {
        return -EINVAL;
    }
    char insecure[PROPERTY_VALUE_MAX + 1];
    const int status =
        get_device_property("ro.boot.binfo.zazi_rovozuzu", insecure, sizeof insecure);
    if (status != 0) {
        return status;
    }
    // Only the exact word the boot process writes counts; anything else, absence included, is
    // treated as insecure.
    *secure = strcmp(insecure, "false") == 0 ? 1 : 0;
    return 0;
}
