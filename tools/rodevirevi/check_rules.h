// What makes an identity value unfit to leave the factory. Each rule names every fault it finds.
#pragma once

#include <string>
#include <vector>

#include "hex.h"

namespace rodevirevi_tool {

using Faults = std::vector<std::string>;

Faults no_faults(const Bytes &bytes);
Faults printable_faults(const Bytes &bytes);
// Decimal digits whose last is the Luhn check digit of the others.
Faults imei_faults(const Bytes &bytes);
Faults meid_faults(const Bytes &bytes);
// A station's own address: unicast, and neither the unset nor the broadcast pattern.
Faults mac_faults(const Bytes &bytes);
Faults required_text_faults(const std::string &text);
Faults proc_id_faults(const std::string &text);

}  // namespace rodevirevi_tool
