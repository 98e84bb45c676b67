#include "status.h"

#include <cerrno>
#include <cstring>

namespace rodevirevi_tool {

namespace {

// The C library's words begin with a capital; the tool's messages never do.
std::string lower_first(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string describe_status(int status) {
    switch (status) {
        case -ENOENT:
            return "not present";
        case -EACCES:
            return "permission denied";
        // The tool always asks for a value's own size, so this is a record larger than that.
        case -EFBIG:
            return "too large";
        case -EIO:
            return "short read";
        case -ENOMEM:
            return "value too long";
        case -EISDIR:
            return "a directory";
        default:
            break;
    }
    if (status < 0) {
        return describe_errno(status);
    }
    return "status " + std::to_string(status);
}

std::string describe_errno(int error) {
    return lower_first(strerror(-error));
}

}  // namespace rodevirevi_tool
