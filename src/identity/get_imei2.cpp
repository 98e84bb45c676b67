/*
 * Reads 15 bytes into a buffer that has no room for a terminator.
 */
#include "identity/record.h"
#include "rodevirevi.h"

int get_imei2(uint8_t *buf, uint32_t len) {
    return rodevirevi::read_record("/nvram/prdid/imei_2", buf, len, 15,
                                   rodevirevi::ShortRecord::kZeroFilled);
}
