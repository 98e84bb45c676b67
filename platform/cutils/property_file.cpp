#include "property_file.h"

#include <cutils/properties.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "property_table.h"

namespace cutils_stand_in {
namespace {

// Longer lines are kept only this far, which holds every key that the table keeps. What is cut
// off is value, which is then too long unless hundreds of blanks follow the '='.
constexpr size_t kMaxLineLength = 1024;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A device's init refuses such a value too, so the property stays unset; said, since a program
// that finds it unset would otherwise not learn why.
void report_long_value(const char *path, const char *key) {
    // As with load_property_file()'s message, there is nowhere else to turn should this one fail.
    // NOLINTNEXTLINE(cert-err33-c)
    fprintf(stderr,
            "libcutils stand-in: value of %s in property file %s is longer than %d characters\n",
            key, path, PROPERTY_VALUE_MAX - 1);
}

// Follows the platform's loader: blank lines and '#' comments are skipped, the key is trimmed,
// leading blanks of the value are dropped, and a value too long to store is refused. `line` holds
// `size` bytes, which are all of the line when `whole`, and its start otherwise; it comes from the
// file at `path`.
void add_line(const char *line, size_t size, bool whole, const char *path) {
    size_t start = 0;
    while (start < size && is_blank(line[start])) {
        ++start;
    }
    if (start == size || line[start] == '#') {
        return;
    }
    const void *found = memchr(line + start, '=', size - start);
    if (found == nullptr || found == line + start) {
        return;
    }
    const auto equals = static_cast<size_t>(static_cast<const char *>(found) - line);
    size_t key_end = equals;
    while (is_blank(line[key_end - 1])) {
        --key_end;
    }
    size_t value_start = equals + 1;
    while (value_start < size && (line[value_start] == ' ' || line[value_start] == '\t')) {
        ++value_start;
    }
    size_t value_end = size;
    if (whole && value_end > value_start && line[value_end - 1] == '\r') {
        --value_end;
    }
    const size_t key_length = key_end - start;
    if (key_length > kMaxKeyLength) {
        return;
    }
    char key[kMaxKeyLength + 1];
    memcpy(key, line + start, key_length);
    key[key_length] = '\0';
    if (value_end - value_start >= PROPERTY_VALUE_MAX) {
        report_long_value(path, key);
        return;
    }
    if (whole) {
        table_set(key, line + value_start, value_end - value_start);
    }
}

// The file is read before main() of every program that loads the stand-in, so nothing may wait
// here: a FIFO without a writer would hold the program for good, and a terminal or a device is
// no build.prop. Its kind is told from a path descriptor, which opens nothing: a FIFO opened for
// reading, even for a moment, would release a writer blocked in its open and then leave it to
// die of SIGPIPE. Only a regular file is opened, and only one that is still the file looked at.
// Without O_NONBLOCK only to break another process's lease, which a regular file alone can carry
// and whose holder gives it up when asked. Returns -1 for anything else.
int open_regular_file(const char *path) {
    const int probe = open(path, O_PATH | O_CLOEXEC);
    if (probe < 0) {
        return -1;
    }
    struct stat looked_at = {};
    const bool regular = fstat(probe, &looked_at) == 0 && S_ISREG(looked_at.st_mode);
    close(probe);  // NOLINT(bugprone-unused-return-value)
    if (!regular) {
        return -1;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == EWOULDBLOCK) {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    struct stat opened = {};
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
                    opened.st_dev != looked_at.st_dev || opened.st_ino != looked_at.st_ino)) {
        close(fd);  // NOLINT(bugprone-unused-return-value)
        return -1;
    }
    return fd;
}

}  // namespace

void load_property_file(const char *path) {
    const int fd = open_regular_file(path);
    if (fd < 0) {
        // A message that cannot reach stderr has nowhere else to go; the table stays empty.
        // NOLINTNEXTLINE(cert-err33-c)
        fprintf(stderr, "libcutils stand-in: cannot read property file %s\n", path);
        return;
    }
    char chunk[4096];
    char line[kMaxLineLength];
    size_t used = 0;
    bool overlong = false;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                add_line(line, used, !overlong, path);
                used = 0;
                overlong = false;
            } else if (used < sizeof line) {
                line[used++] = chunk[i];
            } else {
                overlong = true;
            }
        }
    }
    add_line(line, used, !overlong, path);
    // Everything was read; a failing close takes none of it back.
    close(fd);  // NOLINT(bugprone-unused-return-value)
}

}  // namespace cutils_stand_in
