/*
 * Repeats getrandom() for the bytes still missing, since a large request may come back short.
 */
#include <errno.h>
#include <sys/random.h>

#include "secure_service.h"

int ss_get_rand(uint8_t *buf, uint32_t len) {
    uint32_t filled = 0;
    while (filled < len) {
        const ssize_t got = getrandom(buf + filled, len - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                /* A signal came before any byte, so `filled` still holds. */
                continue;
            }
            return -errno;
        }
        filled += (uint32_t)got;
    }
    return 0;
}
