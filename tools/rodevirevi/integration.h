// How the device holds the identity store and hands over the boot information: what the records'
// contents cannot show, read from the device's own paths.
#pragma once

#include <string>
#include <vector>

#include "check_rules.h"

namespace rodevirevi_tool {

// The faults of one path of the device; a path with none has no entry.
struct Finding {
    std::string path;
    Faults faults;
};

// /nvram, its folders and records: owner, mode and, where the file system keeps SELinux labels,
// the label. A record that is not there has no entry: its content check already says so.
std::vector<Finding> store_findings();
// /proc/cmdline and the device tree's folder of boot information, as init reads them.
std::vector<Finding> boot_source_findings();

}  // namespace rodevirevi_tool
