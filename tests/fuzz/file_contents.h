#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oracle.h"

namespace rodevirevi_fuzz {

using Bytes = std::vector<uint8_t>;

// Puts exactly `contents` in the file at `path`, with plain system calls rather than the library
// under test.
inline void put_file(const std::string &path, const Bytes &contents) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "the fuzzer can create its file");
    const ssize_t written = write(fd, contents.data(), contents.size());
    require(written == static_cast<ssize_t>(contents.size()), "the fuzzer can fill its file");
    close(fd);
}

// The file's bytes, or nothing when it cannot be opened.
inline std::optional<Bytes> file_bytes(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    Bytes bytes;
    uint8_t chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    require(n == 0, "the fuzzer can read its file back");
    return bytes;
}

}  // namespace rodevirevi_fuzz
