#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rodevirevi.h"

int write_file(const char *path, const void *data, uint32_t len) {
    if (path == nullptr || data == nullptr || len == 0) {
        return 0;
    }
    // No O_TRUNC: records and device nodes are written in place, and bytes beyond `len` stay.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    // Compared unsigned: on a 32-bit device UINT32_MAX cast to ssize_t is the -1 of a failed write.
    const ssize_t written = write(fd, data, len);
    if (written < 0 || static_cast<size_t>(written) != len) {
        // The call has failed already; a failing close changes nothing of that.
        close(fd);  // NOLINT(bugprone-unused-return-value)
        return 0;
    }
    // The mode is forced only once the write is complete, whatever the umask took away. The bytes
    // are in place: neither a failed fchmod nor a failed close turns the write into a failure.
    fchmod(fd, 0644);  // NOLINT(bugprone-unused-return-value)
    close(fd);         // NOLINT(bugprone-unused-return-value)
    return static_cast<int>(len);
}
