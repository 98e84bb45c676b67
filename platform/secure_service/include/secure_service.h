/*
 * Host stand-in for the device's secure service.
 */
#ifndef SECURE_SERVICE_H
#define SECURE_SERVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills `len` bytes of `buf` with random data. Returns 0 or a negated errno. */
int ss_get_rand(uint8_t *buf, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* SECURE_SERVICE_H */
