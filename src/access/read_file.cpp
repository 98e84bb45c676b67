#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "access/open_at_once.h"
#include "rodevirevi.h"

namespace {

// Reads `left` bytes, retrying interrupted calls; returns how many never arrived, because the
// file ended early or a read failed.
size_t read_fully(int fd, unsigned char *next, size_t left) {
    while (left > 0) {
        // A count past SSIZE_MAX is the kernel's to interpret; none is ever asked for.
        const ssize_t n = read(fd, next, left < SSIZE_MAX ? left : SSIZE_MAX);
        if (n > 0) {
            next += n;
            left -= static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return left;
}

// The size and kind come from the open descriptor, not the path, so that a record replaced
// between the open and the query cannot lend its size to the one being read.
int read_open_file(int fd, void *buf, uint32_t *len) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return -errno;
    }
    if (S_ISDIR(status.st_mode)) {
        return -EISDIR;
    }
    // Compared at full width: a file of 4 GiB or more must not pass as its low 32 bits.
    const auto size = static_cast<uint64_t>(status.st_size);
    if (size > *len) {
        return -EFBIG;
    }
    if (read_fully(fd, static_cast<unsigned char *>(buf), static_cast<size_t>(size)) != 0) {
        return -EIO;
    }
    // Taken again from the record rather than kept live across the reads: a register less to
    // save keeps the readers' deepest chain within the stack budget.
    *len = static_cast<uint32_t>(status.st_size);
    return 0;
}

}  // namespace

int read_file(const char *path, void *buf, uint32_t *len) {
    if (path == nullptr || buf == nullptr || len == nullptr) {
        return -EINVAL;
    }
    // Close-on-exec: a thread that starts a program at this moment must not hand it the record.
    // Without waiting, so that a FIFO opens at once whether or not it has a writer; a regular file
    // reads as ever, a leased one once its holder yields. Never as the caller's controlling
    // terminal, which would outlive the call.
    const int fd = rodevirevi::open_at_once(path, O_RDONLY, 0);
    if (fd < 0) {
        return -errno;
    }
    const int status = read_open_file(fd, buf, len);
    // Nothing is left to undo if the close fails, and the caller's bytes are already in place.
    close(fd);  // NOLINT(bugprone-unused-return-value)
    return status;
}
