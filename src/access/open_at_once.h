#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>

namespace rodevirevi {

// Opens `path` with `flags`, close-on-exec, never as the caller's controlling terminal, and
// without waiting for a peer, so that a FIFO opens, or fails, at once. Only a lease that another
// process holds on a regular file makes such an open fail with EWOULDBLOCK: the kernel has asked
// the holder to yield by then, and the second open waits for it as any open of that file does.
// O_NONBLOCK stays set only on a descriptor from the first open.
inline int open_at_once(const char *path, int flags, mode_t mode) {
    const int fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd >= 0 || errno != EWOULDBLOCK) {
        return fd;
    }
    return open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
}

}  // namespace rodevirevi
