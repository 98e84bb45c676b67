#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "rodevirevi.h"

int read_file(const char *path, void *buf, uint32_t *len) {
    if (path == nullptr || buf == nullptr || len == nullptr) {
        return -EINVAL;
    }
    // Close-on-exec: a thread that starts a program at this moment must not hand it the record.
    FILE *file = fopen(path, "rbe");
    if (file == nullptr) {
        return -errno;
    }
    struct stat status;
    if (stat(path, &status) != 0) {
        const int error = errno;
        fclose(file);
        return -error;
    }
    // Compared at full width: a file of 4 GiB or more must not pass as its low 32 bits.
    const auto size = static_cast<uint64_t>(status.st_size);
    if (size > *len) {
        fclose(file);
        return -EFBIG;
    }
    // Unbuffered, so the bytes go straight into the caller's buffer and stdio allocates nothing.
    setvbuf(file, nullptr, _IONBF, 0);
    const size_t got = fread(buf, 1, static_cast<size_t>(size), file);
    fclose(file);
    if (got != size) {
        return -EIO;
    }
    *len = static_cast<uint32_t>(size);
    return 0;
}
