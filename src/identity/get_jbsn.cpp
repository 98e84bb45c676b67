/*
 * Needs a buffer of exactly 64 bytes and zero-fills behind shorter records.
 */
#include "identity/record.h"
#include "rodevirevi.h"

int get_jbsn(uint8_t *buf, uint32_t len) {
    return rodevirevi::read_record("/nvram/boardid/jdm_bsn", buf, len, 64,
                                   rodevirevi::ShortRecord::kZeroFilled);
}
