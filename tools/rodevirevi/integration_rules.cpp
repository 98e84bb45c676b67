#include "integration_rules.h"

#include "ascii.h"

namespace rodevirevi_tool {

namespace {

constexpr char kStoreType[] = "rodevirevi_nvram_file";
constexpr char kBootInfoKey[] = "androidboot.binfo.";
constexpr char kDtDirKey[] = "androidboot.android_dt_dir";
// What init wants in the folder's compatible; the file holds it with the NUL that ends a device
// tree's string, which sizeof counts.
constexpr char kFirmwareCompatible[] = "android,firmware";

// As chmod takes it: four octal digits, the set-id and sticky bits first.
std::string mode_text(const struct stat &status) {
    std::string text;
    for (int shift = 9; shift >= 0; shift -= 3) {
        text += static_cast<char>('0' + ((status.st_mode >> shift) & 07));
    }
    return text;
}

Faults owner_faults(const struct stat &status) {
    if (status.st_uid == 0) {
        return {};
    }
    return {"owned by uid " + std::to_string(status.st_uid) + ", not root"};
}

// The type is a context's third field: user, role, type, then the level, which may hold colons.
std::string context_type(const std::string &context) {
    const size_t role = context.find(':');
    const size_t type = role == std::string::npos ? role : context.find(':', role + 1);
    if (type == std::string::npos) {
        return "";
    }
    return context.substr(type + 1, context.find(':', type + 1) - type - 1);
}

std::string cmdline_fault(const std::string &key) {
    const char *what = key == kDtDirKey ? "move the folder init reads the boot information from"
                                        : "set the boot information";
    return "holds " + key + ", so the command line can " + what + ", secure mode included";
}

// In double quotes, with a NUL as \0 and every other byte that is not printable as \xNN, so that
// a missing or extra NUL shows.
std::string quoted(const std::string &bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte == 0) {
            text += "\\0";
        } else if (byte == '"' || byte == '\\') {
            text += {'\\', c};
        } else if (is_printable(byte)) {
            text += c;
        } else {
            text += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0f]};
        }
    }
    return text + "\"";
}

void add_write_fault(Faults &faults, const struct stat &status, mode_t bit, const char *who) {
    if ((status.st_mode & bit) != 0) {
        faults.push_back(std::string("writable by ") + who + " (mode " + mode_text(status) + ")");
    }
}

}  // namespace

Faults folder_faults(const struct stat &status) {
    if (!S_ISDIR(status.st_mode)) {
        return {"not a directory"};
    }
    Faults faults = owner_faults(status);
    add_write_fault(faults, status, S_IWGRP, "group");
    add_write_fault(faults, status, S_IWOTH, "others");
    return faults;
}

Faults record_file_faults(const struct stat &status) {
    if (!S_ISREG(status.st_mode)) {
        return {"not a regular file"};
    }
    Faults faults = owner_faults(status);
    add_write_fault(faults, status, S_IWGRP, "group");
    add_write_fault(faults, status, S_IWOTH, "others");
    return faults;
}

Faults label_faults(const std::string &context) {
    if (context_type(context) == kStoreType) {
        return {};
    }
    return {"labelled " + context + ", not " + kStoreType};
}

Faults cmdline_faults(const std::string &cmdline) {
    Faults faults;
    size_t start = cmdline.find_first_not_of(" \t\n");
    while (start != std::string::npos) {
        const size_t end = cmdline.find_first_of(" \t\n", start);
        const std::string word = cmdline.substr(start, end - start);
        const std::string key = word.substr(0, word.find('='));
        if (key.rfind(kBootInfoKey, 0) == 0 || key == kDtDirKey) {
            faults.push_back(cmdline_fault(key));
        }
        start = cmdline.find_first_not_of(" \t\n", end);
    }
    return faults;
}

Faults compatible_faults(const std::string &content) {
    const std::string expected(kFirmwareCompatible, sizeof kFirmwareCompatible);
    if (content == expected) {
        return {};
    }
    return {"holds " + quoted(content) + ", not " + quoted(expected) +
            ", so init reads no boot information from the device tree"};
}

Faults dt_value_faults(const std::string &content, const char *property) {
    // init sets the property from the whole file, and the value ends at its first NUL.
    const std::string value = content.substr(0, content.find('\0'));
    if (value.empty()) {
        return {std::string("empty, so init sets ") + property + " to an empty value"};
    }
    if (value.find(',') != std::string::npos) {
        return {std::string("holds a comma, which init turns into a dot in ") + property};
    }
    return {};
}

}  // namespace rodevirevi_tool
