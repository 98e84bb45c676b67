/*
 * Reads up to 14 bytes, zero-filled to that size and not terminated.
 */
#include "identity/record.h"
#include "rodevirevi.h"

int get_meid(uint8_t *buf, uint32_t len) {
    return rodevirevi::read_record("/nvram/prdid/meid", buf, len, 14,
                                   rodevirevi::ShortRecord::kZeroFilled);
}
