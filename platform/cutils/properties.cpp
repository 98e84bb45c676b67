// A host stand-in for the property service: a table in memory, filled from the file that
// RODEVIREVI_PROPERTY_FILE names (build.prop syntax) when the library is loaded. Like the
// platform's, its readers take no lock and it allocates nothing, so that it adds no cost of its own
// to what is measured on it.
#include "cutils/properties.h"

#include <cstdlib>
#include <cstring>

#include "property_file.h"
#include "property_table.h"

namespace {

constexpr size_t kMaxValueLength = PROPERTY_VALUE_MAX - 1;

// Loaded as the library is, before main() and before any thread can ask for a value: a table
// loaded on first use needs a guard, which a fork leaves held for good when another thread is
// inside it, and a child that asks for a value then waits forever.
__attribute__((constructor)) void load_property_file_at_start() {
    const char *path = getenv("RODEVIREVI_PROPERTY_FILE");
    if (path != nullptr && *path != '\0') {
        cutils_stand_in::load_property_file(path);
    }
}

}  // namespace

extern "C" int property_get(const char *key, char *value, const char *default_value) {
    int length = key == nullptr ? 0 : cutils_stand_in::table_get(key, value);
    if (length == 0) {
        const char *fallback = default_value == nullptr ? "" : default_value;
        const size_t fallback_length = strnlen(fallback, kMaxValueLength);
        memcpy(value, fallback, fallback_length);
        value[fallback_length] = '\0';
        length = static_cast<int>(fallback_length);
    }
    return length;
}

extern "C" int property_set(const char *key, const char *value) {
    if (key == nullptr || *key == '\0' || value == nullptr) {
        return -1;
    }
    const size_t length = strnlen(value, PROPERTY_VALUE_MAX);
    if (length > kMaxValueLength) {
        return -1;
    }
    return cutils_stand_in::table_set(key, value, length) ? 0 : -1;
}
