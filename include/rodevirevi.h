/*
 * Device identity: the product, variant, processor id and secure mode from the boot-information
 * properties, the board and product records of the identity store, and random data from the
 * secure service.
 *
 * Every function is a complete, synchronous call that keeps no state, so any of them may be
 * called from any number of threads at once. Buffers belong to the caller for one call.
 * Unless a comment says otherwise, a function returns 0 on success or a negated errno:
 *   -EINVAL (-22)  a null pointer or a zero length
 *   -ENOMEM (-12)  a property value does not fit the room given
 *   -EFBIG  (-27)  a length is not the value's fixed size, or a file is larger than the buffer
 *   -EIO    (-5)   fewer bytes arrived than expected
 */
#ifndef RODEVIREVI_H
#define RODEVIREVI_H

#include <stdint.h>

#if defined(__GNUC__)
#define RODEVIREVI_API __attribute__((visibility("default")))
#else
#define RODEVIREVI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Copies property `name` into `value` (room for `len` bytes with the terminator), padding it with
 * NULs to all `len` bytes; an absent property reads as "". Returns 0, -EINVAL for a null pointer or
 * a `len` of 0, -ENOMEM when the value needs more than `len` - 1 characters (also for any negative
 * `len`), leaving `value` untouched. */
RODEVIREVI_API int get_device_property(const char *name, char *value, int len);

/* Decodes property `name`, written as hex digit pairs, into the `len` bytes of `out`; pairs past
 * the text decode as 0. Returns 0 (also, with nothing written, for a null pointer or a `len` of
 * 0), or -ENOMEM when the text is longer than 2 * `len` characters, leaving `out` all zero. */
RODEVIREVI_API int get_device_property_hex(const char *name, uint8_t *out, uint32_t len);

/* Copies the product name into `buf` (room for `len` bytes with the terminator). Returns 0,
 * -EINVAL for a null `buf` or a `len` of 0, -ENOMEM when the name does not fit (`buf` all zero). */
RODEVIREVI_API int get_product(char *buf, uint32_t len);

/* Copies the product variant into `buf`, with the results of get_product(). */
RODEVIREVI_API int get_variant(char *buf, uint32_t len);

/* Stores the 40-byte processor id in `out`; missing trailing digits give zero bytes. Returns 0,
 * -EINVAL for a null `out`, -EFBIG when `len` is not 40 (`out` untouched), -ENOMEM when the
 * property holds more than 80 characters (`out` all zero). */
RODEVIREVI_API int get_proc_id(uint8_t *out, uint32_t len);

/* Stores 1 in `*secure` when the device runs in secure mode, else 0. Returns 0, or -EINVAL for a
 * null `secure`. */
RODEVIREVI_API int device_is_secure(int *secure);

/* Fills `len` bytes of `buf` from the secure service. Returns -1 for a null `buf`, and otherwise
 * the secure service's own result, unchanged. */
RODEVIREVI_API int get_rand(uint8_t *buf, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* RODEVIREVI_H */
