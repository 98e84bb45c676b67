/*
 * Device identity: the product, variant, processor id and secure mode from the boot-information
 * properties, the board and product records of the identity store, and random data from the
 * secure service.
 *
 * Every function is a complete, synchronous call that keeps no state, so any of them may be
 * called from any number of threads at once. None allocates memory or logs anything. Buffers
 * belong to the caller for one call.
 *
 * Unless its own description says otherwise, a function returns 0 on success or a negated errno:
 *   -EINVAL (-22)  a null pointer or a zero length
 *   -ENOMEM (-12)  a property value does not fit the room given
 *   -EFBIG  (-27)  a length is not the value's fixed size, or a file is larger than the buffer
 *   -EIO    (-5)   fewer bytes arrived than expected
 *
 * Where a length must be a fixed size, 0 is one more wrong length: get_proc_id() and the
 * identity-store readers return -EFBIG for it, not -EINVAL. To read_file(), a capacity of 0 is
 * room for an empty file: an empty file reads with 0, a larger one gives -EFBIG.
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

/* Reads the whole file at `path` into `buf`, whose capacity `*len` holds; on success `*len`
 * receives the file's size. The size is the one the file system reports for the file that was
 * opened, so a file replaced meanwhile is still read whole, and a file that reports 0, as most of
 * procfs, device nodes and FIFOs do, reads as empty, with 0. It never waits for a peer: a FIFO
 * opens at once, with a writer or without, and a read that would have to wait for data counts as
 * an early end. A regular file under another process's lease opens once the holder yields it, as
 * any open of that file waits. A terminal it opens does not become the caller's controlling
 * terminal. Returns 0, -EINVAL for a null pointer, the negated errno of a failed open (-ENOENT,
 * -EACCES, ...) or status query, -EISDIR for a directory, -EFBIG when the file is larger than
 * `*len` (nothing read), -EIO when fewer bytes arrive than the size promised, by an early end or a
 * failed read (an interrupted one is retried). `*len` changes only on success; after -EIO `buf`
 * holds whatever did arrive. */
RODEVIREVI_API int read_file(const char *path, void *buf, uint32_t *len);

/* Writes the `len` bytes of `data` over the start of the file at `path`, creating it with mode
 * 0644 if absent; a longer file keeps its tail. Once all `len` bytes are written, a regular file's
 * mode is set to 0644, whatever the umask took away (that fchmod's result is not examined), on a
 * file system that stores files; a device node, a FIFO or any other special file keeps its own, and
 * so does a file of the kernel's own file systems (sysfs, procfs, cgroup, debugfs, tracefs,
 * configfs, selinuxfs and their kind) or of one that cannot be told. The open does not wait for a
 * peer: a FIFO without a reader fails at once; a regular file under another process's lease opens
 * once the holder yields it. Once open, the file is written as a blocking write does, for a FIFO's
 * reader or a device alike. A FIFO whose reader goes away fails the write without signalling the
 * caller: the calling thread takes back the SIGPIPE that the write raised, one pending before stays
 * pending, and the signal mask and dispositions end as they were. A terminal it opens does not
 * become the caller's controlling terminal. Returns `len`, or 0 on any failure: a failed open, a
 * failed or short write (not retried; the mode is then left as it was or as created), a null
 * pointer or a `len` of 0 (creating nothing). Linux cuts one write of more than 0x7ffff000 bytes
 * short, so such a call returns 0 after writing part of the data. A file rewritten in place may be
 * read half old and half new meanwhile: an updater whose readers must see one version whole writes
 * a new file and renames it over the old one. */
RODEVIREVI_API int write_file(const char *path, const void *data, uint32_t len);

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

/* The identity-store readers: each reads one record of the identity store, whose fixed size
 * `len` must be, into `buf`; a record shorter than its size leaves the rest zero, so that an empty
 * record, or a short one holding only zeros, reads as zeros with 0, as a full record of zeros does.
 * Each returns 0, -EINVAL for a null `buf`, -EFBIG when `len` is not the record's size (`buf`
 * untouched) or the record is larger than it, the negated errno of a failed open (-ENOENT for a
 * missing record, `buf` then all zero), or -EIO when fewer bytes arrive than the file system
 * reported. */

/* The board serial number, 11 bytes; a shorter record is refused with -EIO, as by no other
 * reader. */
RODEVIREVI_API int get_bsn(uint8_t *buf, uint32_t len);

/* The JDM board serial number, 64 bytes. */
RODEVIREVI_API int get_jbsn(uint8_t *buf, uint32_t len);

/* The Bluetooth MAC address, 6 raw bytes. */
RODEVIREVI_API int get_bt_mac(uint8_t *buf, uint32_t len);

/* The WLAN MAC address, 6 raw bytes. */
RODEVIREVI_API int get_wlan_mac(uint8_t *buf, uint32_t len);

/* The first IMEI, 15 digits with no terminator. */
RODEVIREVI_API int get_imei(uint8_t *buf, uint32_t len);

/* The second IMEI, 15 digits with no terminator. */
RODEVIREVI_API int get_imei2(uint8_t *buf, uint32_t len);

/* The MEID, 14 hex digits with no terminator. */
RODEVIREVI_API int get_meid(uint8_t *buf, uint32_t len);

/* Stores the record's 4 bytes in `*pin` in file order (on a little-endian device the first byte is
 * the least significant); a shorter record leaves the high bytes zero. Returns 0, -EINVAL for a
 * null `pin`, or what reading the record reported, as for the readers above. */
RODEVIREVI_API int get_device_pin(uint32_t *pin);

/* Fills `len` bytes of `buf` from the secure service. Returns -1 for a null `buf`, and otherwise
 * the secure service's own result, unchanged. Whether the service takes calls from several threads
 * at once, and whether it allocates memory, is the service's own matter. */
RODEVIREVI_API int get_rand(uint8_t *buf, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* RODEVIREVI_H */
