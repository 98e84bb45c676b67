#pragma once

#include <cutils/properties.h>

namespace rodevirevi {

// Room for the longest value the property service hands out, plus one byte that always stays
// zero, so that a hex pair starting inside the value never reaches past the buffer.
constexpr int kPropertyValueSize = PROPERTY_VALUE_MAX + 1;

}  // namespace rodevirevi
