#pragma once

#include <string>

#include "values.h"

namespace rodevirevi_tool {

// Whether a value that was read holds only what the library fills in for nothing: "not set" for
// a boot property that is absent or empty, "empty" for a record that holds no bytes, whose
// readers deliver zeros. Empty when the value is the device's own.
std::string fill_mark(const Value &value);

}  // namespace rodevirevi_tool
