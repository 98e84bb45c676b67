/*
 * Reads the six-byte Bluetooth address, with zeros for whatever a short record lacks.
 */
#include "identity/record.h"
#include "rodevirevi.h"

int get_bt_mac(uint8_t *buf, uint32_t len) {
    return rodevirevi::read_record("/nvram/boardid/macaddressbt", buf, len, 6,
                                   rodevirevi::ShortRecord::kZeroFilled);
}
