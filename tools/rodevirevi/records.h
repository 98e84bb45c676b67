// The identity store's records: the device's fixed paths and each record's exact size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hex.h"

namespace rodevirevi_tool {

constexpr uint32_t kBsnSize = 11;
constexpr uint32_t kJbsnSize = 64;
constexpr uint32_t kPinSize = 4;
constexpr uint32_t kMacSize = 6;
constexpr uint32_t kImeiSize = 15;
constexpr uint32_t kMeidSize = 14;

struct Record {
    const char *name;
    const char *path;
    uint32_t size;
    // What is wrong with a record of the right size, one entry per fault.
    std::vector<std::string> (*content_faults)(const Bytes &bytes);
    // The earlier record whose value this one must not repeat; null for none.
    const char *differs_from;
};

const std::vector<Record> &identity_records();

}  // namespace rodevirevi_tool
