// The twelve identity values, each read through the library and shown in the form people read.
#pragma once

#include <string>
#include <vector>

#include "hex.h"

namespace rodevirevi_tool {

enum class Form {
    kText,        // property text as it is
    kHex,         // bytes with no text meaning
    kFlag,        // one byte, 0 or 1
    kRecordText,  // a record of characters, NUL-padded, that may hold binary rubbish instead
    kMac,         // six bytes of a hardware address
};

// The library's status and, on success, the value's raw bytes (text without its padding).
struct Reading {
    int status = 0;
    Bytes bytes;
};

struct Value {
    const char *name;
    Form form;
    Reading (*read)();
    // The boot property the value comes from; null for a record, which identity_records() names.
    const char *property;
};

const std::vector<Value> &identity_values();

// Null for a name that is not one of the values.
const Value *find_value(const std::string &name);

}  // namespace rodevirevi_tool
