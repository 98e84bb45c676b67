#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "access/open_at_once.h"
#include "access/pending_for_thread.h"
#include "access/stores_files.h"
#include "rodevirevi.h"

namespace {

// Opened without waiting, so that a FIFO that nobody reads fails at once (ENXIO) rather than hold
// the caller until a reader comes. No O_TRUNC: records and device nodes are written in place, and
// bytes beyond `len` stay.
int open_for_writing(const char *path) {
    const int fd = rodevirevi::open_at_once(path, O_WRONLY | O_CREAT, 0644);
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

// The open file's kind and mode, or 0 when they cannot be told: such a file is not taken for a
// record. This and the steps below are never inlined: each has a frame of its own, given back
// before the next, so that the deepest chain holds only one of the status record, a signal set,
// the thread's status and the file system's status, and stays within a device's stack budget.
__attribute__((noinline)) mode_t kind_and_mode(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 ? status.st_mode : 0;
}

void only_sigpipe(sigset_t *set) {
    sigemptyset(set);
    sigaddset(set, SIGPIPE);
}

// What the caller's SIGPIPE was when the write began.
enum SigpipeHold : unsigned {
    kWasBlocked = 1,
    // Pending, for this thread or the process: sigpending() cannot tell which.
    kWasPending = 2,
};

// Holds SIGPIPE off in this thread, adding it alone to the mask. Unblocked, no SIGPIPE can be
// pending for this thread: it would have been delivered.
__attribute__((noinline)) unsigned hold_off_sigpipe() {
    sigset_t set;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &set) == 0 && sigismember(&set, SIGPIPE) == 1) {
        const bool pending = sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
        return kWasBlocked | (pending ? kWasPending : 0u);
    }
    only_sigpipe(&set);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return 0;
}

// Whether a write that fell short raised SIGPIPE. One that stored some bytes before the reader
// left did, and the FIFO's write end then polls as an error; one that a handled signal cut short,
// with the reader still there, raised none.
bool reader_gone(int fd) {
    struct pollfd end = {fd, 0, 0};
    return poll(&end, 1, 0) == 1 && (end.revents & POLLERR) != 0;
}

// Takes back the SIGPIPE pending for this thread, which sigtimedwait() takes before one pending
// for the process. Never waits: when none is pending after all, nothing may hold the caller up.
__attribute__((noinline)) void take_back_sigpipe() {
    sigset_t set;
    only_sigpipe(&set);
    const struct timespec now = {0, 0};
    sigtimedwait(&set, nullptr, &now);
}

__attribute__((noinline)) void let_sigpipe_through() {
    sigset_t set;
    only_sigpipe(&set);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// A FIFO whose reader has gone raises SIGPIPE at its writer, which by default ends the process.
// SIGPIPE is held off in this thread around the write, and the one that this write raised, which
// the kernel makes pending for the writing thread alone, is taken back. Every other stays: one
// pending for the process, one that another thread or process sends the process meanwhile, one
// that a handler raises after a write it cut short, and one already pending for this thread, with
// which the write's own merges (a thread holds a signal pending once). One that another thread
// sends this very thread while the write raises its own merges with it, and goes with it. The mask
// ends as it was. Each step has a frame of its own: a C library's signal set may take 128 bytes of
// a small stack.
__attribute__((noinline)) ssize_t write_without_sigpipe(int fd, const void *data, uint32_t len) {
    const unsigned held = hold_off_sigpipe();
    // The kernel's status of the thread tells a SIGPIPE pending for this thread from one pending
    // for the process. When it cannot be read, one pending before counts as the thread's own.
    const bool thread_had_one =
        (held & kWasPending) != 0 && rodevirevi::sigpipe_pending_for_thread() != 0;
    const ssize_t written = write(fd, data, len);
    const bool raised =
        written < 0 ? errno == EPIPE : static_cast<size_t>(written) != len && reader_gone(fd);
    // Asked again, since a handler may have closed the reader once the write was cut short; when
    // the status cannot be read, the write is taken at its word.
    if (raised && !thread_had_one && rodevirevi::sigpipe_pending_for_thread() != 0) {
        take_back_sigpipe();
    }
    if ((held & kWasBlocked) == 0) {
        let_sigpipe_through();
    }
    return written;
}

// 0644 is the mode of a record on a file system that stores files: a device node, a FIFO, any
// other special file and a kernel attribute keep their own. A file of mode 0644 already is the
// same on either kind of file system, so only another mode asks which kind this is. The bytes are
// in place, so neither a failed query nor a failed fchmod turns the write into a failure; the
// mode is then left as it was.
__attribute__((noinline)) void force_record_mode(int fd, mode_t mode_before) {
    if ((mode_before & 07777) == 0644 || rodevirevi::stores_files(fd)) {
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
    // A regular file raises no SIGPIPE, so it is written without the signal calls.
    const mode_t mode = kind_and_mode(fd);
    const bool regular = S_ISREG(mode);
    const ssize_t written = regular ? write(fd, data, len) : write_without_sigpipe(fd, data, len);
    // Compared unsigned: on a 32-bit device UINT32_MAX cast to ssize_t is the -1 of a failed write.
    if (written < 0 || static_cast<size_t>(written) != len) {
        // The call has failed already; a failing close changes nothing of that.
        close(fd);  // NOLINT(bugprone-unused-return-value)
        return 0;
    }
    // The mode is forced only once the write is complete, whatever the umask took away. A failed
    // close does not undo the bytes either.
    if (regular) {
        force_record_mode(fd, mode);
    }
    close(fd);  // NOLINT(bugprone-unused-return-value)
    return static_cast<int>(len);
}
