// What makes an identity value unfit to leave the factory. Each rule names every fault it finds.
#pragma once

#include <string>
#include <vector>

#include "hex.h"

namespace rodevirevi_tool {

using Faults = std::vector<std::string>;

Faults no_faults(const Bytes &bytes);
Faults printable_faults(const Bytes &bytes);
// Decimal digits whose last is the Luhn check digit of the others, and not all zeros.
Faults imei_faults(const Bytes &bytes);
// Upper-case hex digits, neither all zeros nor all F.
Faults meid_faults(const Bytes &bytes);
// A station's own address: unicast, and neither the unset nor the broadcast pattern.
Faults mac_faults(const Bytes &bytes);
// A value that must not repeat another record's: a device's two IMEIs, and its Bluetooth and WLAN
// addresses, each name a different thing.
Faults repeat_faults(const Bytes &bytes, const Bytes &other, const char *other_name);
Faults required_text_faults(const std::string &text);
Faults proc_id_faults(const std::string &text);

}  // namespace rodevirevi_tool
