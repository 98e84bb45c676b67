// The stand-in's table of properties: readers take no lock and allocate nothing, as on the
// platform, so that a query measured against it costs what the device's would.
#pragma once

#include <cstddef>

namespace cutils_stand_in {

// The longest key the table keeps; longer keys are refused by a set and absent to a get.
constexpr size_t kMaxKeyLength = 255;

// Copies the value of `key` with its terminator into `value` (room for PROPERTY_VALUE_MAX bytes)
// and returns its length; an absent key yields "" and 0. Never blocks.
int table_get(const char *key, char *value);

// Stores `value` (`length` characters, at most PROPERTY_VALUE_MAX - 1) under `key`. Returns false
// when the key is too long or the table is full. Writers take turns; readers never wait for them
// for longer than one copy of a value.
bool table_set(const char *key, const char *value, size_t length);

}  // namespace cutils_stand_in
