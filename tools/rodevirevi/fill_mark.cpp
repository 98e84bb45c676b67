#include "fill_mark.h"

#include "property_room.h"
#include "records.h"
#include "rodevirevi.h"

namespace rodevirevi_tool {

namespace {

// The platform's property service gives an absent property and an empty one alike.
bool property_unset(const char *key) {
    char text[kPropertyRoom] = {};
    return get_device_property(key, text, kPropertyRoom) == 0 && text[0] == '\0';
}

// One byte of room tells an empty record from any other: a longer one does not fit.
bool record_empty(const char *path) {
    uint8_t byte = 0;
    uint32_t size = sizeof byte;
    return read_file(path, &byte, &size) == 0 && size == 0;
}

const Record *find_record(const std::string &name) {
    for (const Record &record : identity_records()) {
        if (name == record.name) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

std::string fill_mark(const Value &value) {
    if (value.property != nullptr) {
        return property_unset(value.property) ? "not set" : "";
    }
    const Record *record = find_record(value.name);
    return record != nullptr && record_empty(record->path) ? "empty" : "";
}

}  // namespace rodevirevi_tool
