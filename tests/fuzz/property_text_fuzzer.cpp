// get_device_property() and the text queries built on it (get_product, get_variant,
// device_is_secure) on any property text and any length, negative ones included, checked against
// strncpy's semantics: the value, then NULs to the end of the room.
#include <cutils/properties.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "guarded_buffer.h"
#include "oracle.h"
#include "property_value.h"
#include "rodevirevi.h"

namespace {

using rodevirevi_fuzz::GuardedBuffer;
using rodevirevi_fuzz::require;

// Only kProperty reads this key. The other queries take no name, so key_of() must set the property
// that the library itself reads for them.
constexpr char kKey[] = "fuzz.text";

// Rooms up to 64 KiB reach every decision, since no value exceeds 91 characters; larger lengths
// fold into that range, so that they are tried without allocating gigabytes.
constexpr int32_t kMaxRoom = 1 << 16;

// kCount is the modulus that turns the mode byte into a query, so a new query goes before it. With
// four queries the flag bits 0x80 and 0x40 do not disturb the choice: 0x82 % 4 is 2, kVariant with
// a null buffer.
enum class Query { kProperty, kProduct, kVariant, kSecure, kCount };

// The modulus is kMax + 1 so that kMax itself stays reachable: 65536 is kept, 65537 becomes 0 and
// 65538 becomes 1. A negative length cast to unsigned folds too: -1 gives 0 and -2 gives 65536.
uint32_t fold(uint32_t len) {
    constexpr auto kMax = static_cast<uint32_t>(kMaxRoom);
    return len > kMax ? len % (kMax + 1) : len;
}

// The value and NULs after it fill all `room` bytes.
void check_copied(const std::string &text, const GuardedBuffer &buf) {
    require(buf.guards_intact(), "nothing is written outside the room");
    // Callers come here only once text.size() is below the room, so this stays inside it and at
    // least one NUL is left to check. For "ab" in a room of 5, bytes 2 to 4 must be NUL.
    require(memcmp(buf.room_begin(), text.data(), text.size()) == 0, "the value is copied");
    require(buf.zero(text.size(), buf.room()), "the rest of the room is NUL");
}

void check_property(const std::string &text, int len, bool null_value, bool null_name) {
    // A negative len gets an empty room, since the cast alone would ask for a huge one; the
    // library still receives the negative number.
    GuardedBuffer buf(len < 0 ? 0 : static_cast<size_t>(len));
    const int status =
        get_device_property(null_name ? nullptr : kKey,
                            null_value ? nullptr : reinterpret_cast<char *>(buf.data()), len);
    // The order matters: a null pointer with a negative len must give -EINVAL, not -ENOMEM.
    if (null_name || null_value || len == 0) {
        require(status == -EINVAL, "a null pointer or a len of 0 is -EINVAL");
        require(buf.untouched(), "-EINVAL leaves value untouched");
    } else if (len < 0 || text.size() > static_cast<size_t>(len) - 1) {
        // The subtraction above cannot wrap, as len is at least 1 there. With len 5, four
        // characters fit and five do not.
        require(status == -ENOMEM,
                "a negative len or a value of len or more characters is -ENOMEM");
        require(buf.untouched(), "-ENOMEM leaves value untouched");
    } else {
        require(status == 0, "a value of fewer than len characters is copied");
        check_copied(text, buf);
    }
}

int call_text_query(Query query, char *buf, uint32_t len) {
    return query == Query::kProduct ? get_product(buf, len) : get_variant(buf, len);
}

void check_text_query(Query query, const std::string &text, uint32_t len, bool null_buf) {
    GuardedBuffer buf(len);
    const int status =
        call_text_query(query, null_buf ? nullptr : reinterpret_cast<char *>(buf.data()), len);
    if (null_buf || len == 0) {
        require(status == -EINVAL, "a null buf or a len of 0 is -EINVAL");
        require(buf.untouched(), "-EINVAL leaves buf untouched");
    } else if (text.size() > len - 1) {
        require(status == -ENOMEM, "a value of len or more characters is -ENOMEM");
        require(buf.guards_intact(), "nothing is written outside buf");
        // Here the two queries differ from get_device_property(), which must leave the buffer
        // untouched on -ENOMEM.
        require(buf.zero(0, len), "after -ENOMEM buf is all zero");
    } else {
        require(status == 0, "a value of fewer than len characters is copied");
        check_copied(text, buf);
    }
}

void check_secure(const std::string &text, bool null_secure) {
    // Neither possible answer is -1, so a call that returns 0 without storing anything fails the
    // last check.
    int secure = -1;
    const int status = device_is_secure(null_secure ? nullptr : &secure);
    if (null_secure) {
        require(status == -EINVAL, "a null secure is -EINVAL");
        return;
    }
    require(status == 0, "device_is_secure answers for any value");
    require(secure == (text == "false" ? 1 : 0), "secure exactly when the value is \"false\"");
}

const char *key_of(Query query) {
    switch (query) {
        case Query::kProduct:
            return "ro.boot.binfo.product";
        case Query::kVariant:
            return "ro.boot.binfo.variant";
        case Query::kSecure:
            return "ro.boot.binfo.zazi_rovozuzu";
        default:
            return kKey;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    // ConsumeIntegral takes its bytes from the end of the input, so the property's text lies at
    // the front of a corpus file.
    const uint8_t mode = input.ConsumeIntegral<uint8_t>();
    const auto query = static_cast<Query>(mode % static_cast<int>(Query::kCount));
    const bool null_buf = (mode & 0x80) != 0;
    const bool null_name = (mode & 0x40) != 0;
    const int32_t len = input.ConsumeIntegral<int32_t>();
    const std::string text = rodevirevi_fuzz::property_value(input.ConsumeRemainingBytesAsString());
    require(property_set(key_of(query), text.c_str()) == 0, "the property is set");
    switch (query) {
        case Query::kProperty:
            // Only lengths above the limit are folded; negative ones pass through, since
            // check_property() has a case for them.
            check_property(text, len > kMaxRoom ? len % (kMaxRoom + 1) : len, null_buf, null_name);
            break;
        case Query::kProduct:
        case Query::kVariant:
            check_text_query(query, text, fold(static_cast<uint32_t>(len)), null_buf);
            break;
        default:
            check_secure(text, null_buf);
    }
    return 0;
}
