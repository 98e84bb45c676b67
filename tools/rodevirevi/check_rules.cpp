/*
 * Judges identity values already read into memory and returns their faults as short texts; an
 * empty list means that the value passes. Record rules take raw bytes, text rules a property's
 * string, and nothing is kept between calls. The record rules leave the length to the caller.
 */
#include "check_rules.h"

#include <algorithm>

#include "ascii.h"

namespace rodevirevi_tool {

namespace {

constexpr size_t kProcIdDigits = 80;

// True for no bytes at all, as all_equal is: an empty address would be called both all zeros and
// all ones.
bool all_of(const Bytes &bytes, bool (*pred)(uint8_t)) {
    return std::all_of(bytes.begin(), bytes.end(), pred);
}

bool all_equal(const Bytes &bytes, uint8_t byte) {
    return std::all_of(bytes.begin(), bytes.end(), [byte](uint8_t b) { return b == byte; });
}

// Counts from the check digit at the end and doubles every second digit, less 9 when over 9: 8
// gives 16 - 9 = 7. For "18" the sum is 8 + 2 = 10, which is valid. Callers must rule out
// non-digits first, since a byte below '0' would wrap.
bool luhn_valid(const Bytes &digits) {
    unsigned sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        unsigned digit = static_cast<unsigned>(*it - '0');
        if (doubled) {
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

}  // namespace

Faults no_faults(const Bytes &) {
    return {};
}

Faults printable_faults(const Bytes &bytes) {
    if (all_of(bytes, is_printable)) {
        return {};
    }
    return {"not printable"};
}

Faults imei_faults(const Bytes &bytes) {
    if (!all_of(bytes, is_digit)) {
        return {"not " + std::to_string(bytes.size()) + " digits"};
    }
    if (!luhn_valid(bytes)) {
        return {"bad check digit"};
    }
    // Its check digit is valid, yet it is the unprogrammed pattern, no device's number.
    if (all_equal(bytes, '0')) {
        return {"all zeros"};
    }
    return {};
}

Faults meid_faults(const Bytes &bytes) {
    if (!all_of(bytes, is_hex_digit)) {
        return {"not " + std::to_string(bytes.size()) + " hex digits"};
    }
    Faults faults;
    if (all_equal(bytes, '0')) {
        faults.push_back("all zeros");
    }
    // Either case counts, so a value of all 'f' gets this fault and the lower-case one.
    if (all_of(bytes, [](uint8_t b) { return b == 'F' || b == 'f'; })) {
        faults.push_back("all F digits");
    }
    // Shown as stored, it would then match no label or database entry, which spell it in capitals.
    if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 'a' && b <= 'f'; })) {
        faults.push_back("lower-case hex digits");
    }
    return faults;
}

Faults mac_faults(const Bytes &bytes) {
    Faults faults;
    // The individual/group bit: a group address is one no single station may own.
    if (!bytes.empty() && (bytes[0] & 0x01) != 0) {
        faults.push_back("multicast address");
    }
    if (all_equal(bytes, 0x00)) {
        faults.push_back("all zeros");
    }
    // This pattern has the group bit set too, so it is also reported as multicast.
    if (all_equal(bytes, 0xFF)) {
        faults.push_back("all ones");
    }
    return faults;
}

Faults repeat_faults(const Bytes &bytes, const Bytes &other, const char *other_name) {
    // Two empty values would match, so report_records asks only when this record's content was
    // read.
    if (bytes != other) {
        return {};
    }
    return {std::string("same as ") + other_name};
}

Faults required_text_faults(const std::string &text) {
    if (text.empty()) {
        return {"not set"};
    }
    return {};
}

Faults proc_id_faults(const std::string &text) {
    if (text.empty()) {
        return {"not set"};
    }
    const Bytes digits(text.begin(), text.end());
    // A count of 80 in the message means that a character, not the length, is wrong.
    if (digits.size() != kProcIdDigits || !all_of(digits, is_hex_digit)) {
        return {"not " + std::to_string(kProcIdDigits) + " hex digits (" +
                std::to_string(text.size()) + " characters)"};
    }
    return {};
}

}  // namespace rodevirevi_tool
