#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rodevirevi.h"

namespace {

// Opened without waiting, so that a FIFO that nobody reads fails at once (ENXIO) rather than hold
// the caller until a reader comes, and never as the caller's controlling terminal. No O_TRUNC:
// records and device nodes are written in place, and bytes beyond `len` stay.
int open_for_writing(const char *path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    // Once open, the file is written as a blocking write does, for a FIFO's reader or a device that
    // takes its bytes slowly. O_NONBLOCK is the only status flag the open set, so clearing them all
    // clears it alone.
    if (fd >= 0 && fcntl(fd, F_SETFL, 0) != 0) {
        // Nothing was written; a failing close changes nothing of that.
        close(fd);  // NOLINT(bugprone-unused-return-value)
        return -1;
    }
    return fd;
}

// 0644 is a record's mode: a device node, a FIFO or any other special file keeps its own. The
// bytes are in place, so neither a failed status query nor a failed fchmod turns the write into a
// failure; the mode is then left as it was.
void force_record_mode(int fd) {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        fchmod(fd, 0644);  // NOLINT(bugprone-unused-return-value)
    }
}

}  // namespace

int write_file(const char *path, const void *data, uint32_t len) {
    if (path == nullptr || data == nullptr || len == 0) {
        return 0;
    }
    const int fd = open_for_writing(path);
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
    // The mode is forced only once the write is complete, whatever the umask took away. A failed
    // close does not undo the bytes either.
    force_record_mode(fd);
    close(fd);  // NOLINT(bugprone-unused-return-value)
    return static_cast<int>(len);
}
