#include "write_failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "status.h"

namespace rodevirevi_tool {

namespace {

std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// access() answers for the real user, who is the tool's user: the tool is never set-user-ID.
// Besides the modes it sees a read-only mount and, on a device, the SELinux policy.
std::string access_reason(const std::string &path, int mode) {
    if (access(path.c_str(), mode) == 0) {
        return "";
    }
    return describe_status(-errno);
}

// A file that is absent is created in its folder, which must be there and take a new entry.
std::string creation_reason(const std::string &path) {
    const std::string folder = folder_of(path);
    struct stat status = {};
    if (stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT ? "folder not present" : describe_status(-errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return describe_status(-ENOTDIR);
    }
    return access_reason(folder, W_OK | X_OK);
}

}  // namespace

std::string write_failure_reason(const std::string &path) {
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? creation_reason(path) : describe_status(-errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return describe_status(-EISDIR);
    }
    return access_reason(path, W_OK);
}

}  // namespace rodevirevi_tool
