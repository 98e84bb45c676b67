#pragma once

#include <string>

#include "values.h"

namespace rodevirevi_tool {

// The value as people read it, from the bytes of a successful reading.
std::string display_form(Form form, const Bytes &bytes);

}  // namespace rodevirevi_tool
