/*
 * Reads fixed-size records, checking the arguments first so that a rejected buffer stays
 * untouched.
 */
#include "identity/record.h"

#include <errno.h>
#include <string.h>

#include "rodevirevi.h"

namespace rodevirevi {

int read_record(const char *path, void *buf, uint32_t len, uint32_t size, ShortRecord rule) {
    if (buf == nullptr) {
        return -EINVAL;
    }
    if (len != size) {
        return -EFBIG;
    }
    memset(buf, 0, size);
    uint32_t count = size;
    // `count` goes in as the capacity and comes back as the bytes read, say 9 of 11.
    const int status = read_file(path, buf, &count);
    if (status != 0) {
        return status;
    }
    return rule == ShortRecord::kRefused && count != size ? -EIO : 0;
}

}  // namespace rodevirevi
