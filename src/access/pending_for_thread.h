#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

namespace rodevirevi {

// Whether a SIGPIPE is pending for the calling thread itself: 1 or 0, or -1 when that cannot be
// told. sigpending() gives the thread's pending signals and the process's together; the kernel's
// status of the thread keeps them apart, the thread's own on its "SigPnd:" line, in hex digits
// with the highest signal first. The status is larger than a small stack may hold, so it is read
// in pieces through one buffer, which first holds the status's path. Never inlined: its frame is
// given back before the next step's.
__attribute__((noinline)) inline int sigpipe_pending_for_thread() {
    char buf[64];
    const int fd =
        snprintf(buf, sizeof buf, "/proc/self/task/%d/status", static_cast<int>(gettid())) > 0
            ? open(buf, O_RDONLY | O_CLOEXEC)
            : -1;
    if (fd < 0) {
        return -1;
    }
    static constexpr char kKey[] = "\nSigPnd:\t";
    size_t matched = 1;  // the status begins a line, as if after a line's end
    uint32_t low = 0;    // the line's last eight digits, among which SIGPIPE's bit lies
    int digits = 0;
    int pending = -1;
    bool done = false;
    for (ssize_t n = 0; !done && (n = read(fd, buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < n && !done; ++i) {
            const char c = buf[i];
            if (matched < sizeof kKey - 1) {
                matched = c == kKey[matched] ? matched + 1 : c == '\n' ? 1 : 0;
            } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
                low = low << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
                ++digits;
            } else {
                done = true;
                if (c == '\n' && digits > 0) {
                    pending = static_cast<int>(low >> (SIGPIPE - 1) & 1);
                }
            }
        }
    }
    // Only read; a failing close changes nothing of what was read.
    close(fd);  // NOLINT(bugprone-unused-return-value)
    return pending;
}

}  // namespace rodevirevi
