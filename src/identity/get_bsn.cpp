/*
 * Reads a record of exactly 11 bytes; a shorter one gives -EIO.
 */
#include "identity/record.h"
#include "rodevirevi.h"

int get_bsn(uint8_t *buf, uint32_t len) {
    return rodevirevi::read_record("/nvram/boardid/bsn", buf, len, 11,
                                   rodevirevi::ShortRecord::kRefused);
}
