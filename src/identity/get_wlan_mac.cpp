/*
 * Fills exactly six bytes, so the missing end of a short record reads as zeros.
 */
#include "identity/record.h"
#include "rodevirevi.h"

int get_wlan_mac(uint8_t *buf, uint32_t len) {
    return rodevirevi::read_record("/nvram/boardid/macaddresswlan", buf, len, 6,
                                   rodevirevi::ShortRecord::kZeroFilled);
}
