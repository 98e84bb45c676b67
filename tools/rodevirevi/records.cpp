/*
 * Supplies the fixed table that ties each identity record to its path, exact size and content
 * check. The table is built on the first call, and later calls return the same vector.
 */
#include "records.h"

#include "check_rules.h"

namespace rodevirevi_tool {

const std::vector<Record> &identity_records() {
    // Order matters: differs_from must name an earlier row, so bt-mac precedes wlan-mac and imei
    // precedes imei2.
    static const std::vector<Record> records = {
        {"bsn", "/nvram/boardid/bsn", kBsnSize, printable_faults, nullptr},
        {"jbsn", "/nvram/boardid/jdm_bsn", kJbsnSize, no_faults, nullptr},
        {"pin", "/nvram/prdid/pin", kPinSize, no_faults, nullptr},
        {"bt-mac", "/nvram/boardid/macaddressbt", kMacSize, mac_faults, nullptr},
        {"wlan-mac", "/nvram/boardid/macaddresswlan", kMacSize, mac_faults, "bt-mac"},
        {"imei", "/nvram/prdid/imei", kImeiSize, imei_faults, nullptr},
        {"imei2", "/nvram/prdid/imei_2", kImeiSize, imei_faults, "imei"},
        {"meid", "/nvram/prdid/meid", kMeidSize, meid_faults, nullptr},
    };
    return records;
}

}  // namespace rodevirevi_tool
