/*
 * Maps each value name to a display form, a reader and, for boot information, its property.
 * Callers take the whole table or look up one name, then call the row's read pointer, which
 * fetches the value afresh through the library. The readers turn differing getter signatures into
 * one Reading, whose bytes stay empty when the status is not zero.
 */
#include "values.h"

#include <cstring>

#include "property_room.h"
#include "records.h"
#include "rodevirevi.h"

namespace rodevirevi_tool {

namespace {

constexpr uint32_t kProcIdSize = 40;

// The getter is a template argument rather than a parameter, so each instantiation takes no
// arguments and fits the plain function pointer in Value::read.
template <int (*Get)(char *, uint32_t)>
Reading read_text() {
    char text[kPropertyRoom] = {};
    Reading reading;
    reading.status = Get(text, sizeof text);
    if (reading.status == 0) {
        // Copies up to the first NUL, so "abc" gives three bytes, not the whole buffer.
        reading.bytes.assign(text, text + strlen(text));
    }
    return reading;
}

template <int (*Get)(uint8_t *, uint32_t), uint32_t Size>
Reading read_bytes() {
    // The buffer must have its full size before the call, because the getter writes straight into
    // it.
    Reading reading{0, Bytes(Size)};
    reading.status = Get(reading.bytes.data(), Size);
    // Drops the preallocated bytes on failure, so they can't pass for a value.
    if (reading.status != 0) {
        reading.bytes.clear();
    }
    return reading;
}

Reading read_secure() {
    int secure = 0;
    Reading reading;
    reading.status = device_is_secure(&secure);
    if (reading.status == 0) {
        // Any nonzero answer becomes 1, which keeps the flag form's promise of 0 or 1.
        reading.bytes.push_back(secure != 0 ? 1 : 0);
    }
    return reading;
}

// The word holds the record's bytes in file order, so its memory is the record as stored.
Reading read_pin() {
    uint32_t pin = 0;
    Reading reading;
    reading.status = get_device_pin(&pin);
    if (reading.status == 0) {
        reading.bytes.resize(sizeof pin);
        memcpy(reading.bytes.data(), &pin, sizeof pin);
    }
    return reading;
}

}  // namespace

const std::vector<Value> &identity_values() {
    static const std::vector<Value> values = {
        {"product", Form::kText, read_text<get_product>, "ro.boot.binfo.product"},
        {"variant", Form::kText, read_text<get_variant>, "ro.boot.binfo.variant"},
        {"proc-id", Form::kHex, read_bytes<get_proc_id, kProcIdSize>, "ro.boot.binfo.processor_id"},
        {"secure", Form::kFlag, read_secure, "ro.boot.binfo.zazi_rovozuzu"},
        {"bsn", Form::kRecordText, read_bytes<get_bsn, kBsnSize>, nullptr},
        {"jbsn", Form::kRecordText, read_bytes<get_jbsn, kJbsnSize>, nullptr},
        {"pin", Form::kHex, read_pin, nullptr},
        {"bt-mac", Form::kMac, read_bytes<get_bt_mac, kMacSize>, nullptr},
        {"wlan-mac", Form::kMac, read_bytes<get_wlan_mac, kMacSize>, nullptr},
        {"imei", Form::kRecordText, read_bytes<get_imei, kImeiSize>, nullptr},
        {"imei2", Form::kRecordText, read_bytes<get_imei2, kImeiSize>, nullptr},
        {"meid", Form::kRecordText, read_bytes<get_meid, kMeidSize>, nullptr},
    };
    return values;
}

// The match is exact and case-sensitive. The pointer refers into the static table, so it stays
// valid after return and must not be freed.
const Value *find_value(const std::string &name) {
    for (const Value &value : identity_values()) {
        if (name == value.name) {
            return &value;
        }
    }
    return nullptr;
}

}  // namespace rodevirevi_tool
