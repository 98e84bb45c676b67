#include "display.h"

#include <algorithm>

#include "ascii.h"

namespace rodevirevi_tool {

namespace {

// Characters when the record is text followed by nothing but padding; hex when anything else
// (a NUL inside, a control byte, an unset all-zero record) would print as rubbish or nothing.
std::string record_text(const Bytes &bytes) {
    auto end = bytes.end();
    while (end != bytes.begin() && *(end - 1) == 0) {
        --end;
    }
    if (end == bytes.begin() || !std::all_of(bytes.begin(), end, is_printable)) {
        return to_hex(bytes);
    }
    return std::string(bytes.begin(), end);
}

std::string mac_address(const Bytes &bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        text += text.empty() ? "" : ":";
        text += to_hex(&byte, 1);
    }
    return text;
}

}  // namespace

std::string display_form(Form form, const Bytes &bytes) {
    switch (form) {
        case Form::kText:
            return std::string(bytes.begin(), bytes.end());
        case Form::kHex:
            return to_hex(bytes);
        case Form::kFlag:
            return !bytes.empty() && bytes[0] != 0 ? "yes" : "no";
        case Form::kRecordText:
            return record_text(bytes);
        case Form::kMac:
            return mac_address(bytes);
    }
    return to_hex(bytes);
}

}  // namespace rodevirevi_tool
