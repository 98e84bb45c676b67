// What makes a device's setting of the identity store or of its boot information unfit to leave
// the factory. Each rule names every fault it finds.
#pragma once

#include <sys/stat.h>

#include <string>

#include "check_rules.h"

namespace rodevirevi_tool {

// A folder of the store: a directory owned by root that no one but its owner may write, since
// whoever may write it may put another file in a record's place.
Faults folder_faults(const struct stat &status);
// A record: a regular file owned by root that no one but its owner may write.
Faults record_file_faults(const struct stat &status);
// A full SELinux context, such as u:object_r:rodevirevi_nvram_file:s0, whose type is the store's.
Faults label_faults(const std::string &context);
// The kernel command line's words that let it set the boot information, and with it secure mode:
// any androidboot.binfo. key, and androidboot.android_dt_dir, which moves the folder init reads.
Faults cmdline_faults(const std::string &cmdline);
// The device tree folder's `compatible`, whole: init reads the folder only when it is
// android,firmware and the NUL that ends a device tree's string.
Faults compatible_faults(const std::string &content);
// A file of the folder, whole, from which init sets `property`: a value, without a comma, which
// init would turn into a dot.
Faults dt_value_faults(const std::string &content, const char *property);

}  // namespace rodevirevi_tool
