// get_device_property_hex() and get_proc_id() on any property text and any length, checked pair
// by pair against strtol, which defines how a pair of hex digits reads.
#include <cutils/properties.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "guarded_buffer.h"
#include "oracle.h"
#include "property_value.h"
#include "rodevirevi.h"

namespace {

using rodevirevi_fuzz::GuardedBuffer;
using rodevirevi_fuzz::require;

constexpr char kKey[] = "fuzz.hex";
constexpr char kProcIdKey[] = "ro.boot.binfo.processor_id";
constexpr uint32_t kProcIdSize = 40;

// Byte i is what strtol makes of characters 2i and 2i + 1, the text ending at its terminator.
uint8_t expected_byte(const std::string &text, size_t i) {
    char pair[3] = {};
    for (size_t k = 0; k < 2 && 2 * i + k < text.size(); ++k) {
        pair[k] = text[2 * i + k];
    }
    return static_cast<uint8_t>(strtol(pair, nullptr, 16));
}

void check_decoded(const std::string &text, const GuardedBuffer &out, int status) {
    const size_t len = out.room();
    require(out.guards_intact(), "nothing is written outside out");
    if (text.size() > 2 * len) {
        require(status == -ENOMEM, "a text longer than 2 * len characters is -ENOMEM");
        require(out.zero(0, len), "after -ENOMEM out is all zero");
        return;
    }
    require(status == 0, "a text of at most 2 * len characters decodes");
    const size_t pairs = std::min(len, (text.size() + 1) / 2);
    for (size_t i = 0; i < pairs; ++i) {
        require(out.room_begin()[i] == expected_byte(text, i), "each byte is its pair's strtol");
    }
    require(out.zero(pairs, len), "pairs past the text decode as 0");
}

void check_hex(const std::string &text, uint32_t len, bool null_out, bool null_name) {
    GuardedBuffer out(len);
    const int status =
        get_device_property_hex(null_name ? nullptr : kKey, null_out ? nullptr : out.data(), len);
    if (null_name || null_out || len == 0) {
        require(status == 0, "a null pointer or a len of 0 returns 0");
        require(out.untouched(), "a null pointer or a len of 0 writes nothing");
        return;
    }
    check_decoded(text, out, status);
}

void check_proc_id(const std::string &text, uint32_t len, bool null_out) {
    GuardedBuffer out(len);
    const int status = get_proc_id(null_out ? nullptr : out.data(), len);
    if (null_out) {
        require(status == -EINVAL, "get_proc_id with a null out is -EINVAL");
        return;
    }
    if (len != kProcIdSize) {
        require(status == -EFBIG, "get_proc_id with a len other than 40 is -EFBIG");
        require(out.untouched(), "get_proc_id leaves out untouched on -EFBIG");
        return;
    }
    check_decoded(text, out, status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t mode = input.ConsumeIntegral<uint8_t>();
    const bool null_out = (mode & 1) != 0;
    const bool proc_id = (mode & 2) != 0;
    const bool null_name = (mode & 4) != 0;
    // Lengths up to 64 KiB reach every decision: the text never holds more than 91 characters.
    const uint32_t len = input.ConsumeIntegral<uint16_t>();
    const std::string text = rodevirevi_fuzz::property_value(input.ConsumeRemainingBytesAsString());
    // An empty value makes the property absent, which reads as "".
    require(property_set(proc_id ? kProcIdKey : kKey, text.c_str()) == 0, "the property is set");
    if (proc_id) {
        check_proc_id(text, len, null_out);
    } else {
        check_hex(text, len, null_out, null_name);
    }
    return 0;
}
