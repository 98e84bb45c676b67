#include "write_failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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

// The kernel follows at most this many links in one path before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// Where a write to an absent PATH creates its file: through a dangling symbolic link, at the end
// of its chain, whose folder is the one that has to take the new entry. A relative target starts
// from the folder of the link that holds it.
std::string created_path(std::string path) {
    for (int links = 0; links < kMaxLinks; ++links) {
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) == sizeof target) {
            break;
        }
        std::string next = target[0] == '/' ? "" : folder_of(path) + '/';
        path = next.append(target, static_cast<size_t>(length));
    }
    return path;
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
        return errno == ENOENT ? creation_reason(created_path(path)) : describe_status(-errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return describe_status(-EISDIR);
    }
    return access_reason(path, W_OK);
}

}  // namespace rodevirevi_tool
