#include "status.h"

#include <cerrno>
#include <cstring>

namespace rodevirevi_tool {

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
        default:
            break;
    }
    if (status < 0) {
        return strerror(-status);
    }
    return "status " + std::to_string(status);
}

}  // namespace rodevirevi_tool
