#include "identity/record.h"
#include "rodevirevi.h"

// The record's four bytes land in the word in file order, so on the little-endian device the
// first byte is the least significant.
int get_device_pin(uint32_t *pin) {
    return rodevirevi::read_record("/nvram/prdid/pin", pin, sizeof *pin, sizeof *pin,
                                   rodevirevi::ShortRecord::kZeroFilled);
}
