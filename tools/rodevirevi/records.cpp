#include "records.h"

#include "check_rules.h"

namespace rodevirevi_tool {

const std::vector<Record> &identity_records() {
    static const std::vector<Record> records = {
        {"bsn", "/nvram/boardid/bsn", kBsnSize, printable_faults},
        {"jbsn", "/nvram/boardid/jdm_bsn", kJbsnSize, no_faults},
        {"pin", "/nvram/prdid/pin", kPinSize, no_faults},
        {"bt-mac", "/nvram/boardid/macaddressbt", kMacSize, mac_faults},
        {"wlan-mac", "/nvram/boardid/macaddresswlan", kMacSize, mac_faults},
        {"imei", "/nvram/prdid/imei", kImeiSize, imei_faults},
        {"imei2", "/nvram/prdid/imei_2", kImeiSize, imei_faults},
        {"meid", "/nvram/prdid/meid", kMeidSize, meid_faults},
    };
    return records;
}

}  // namespace rodevirevi_tool
