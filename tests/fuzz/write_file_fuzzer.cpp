// write_file() over a real file of any earlier contents and mode (or none), with any data and
// umask: afterwards the file holds the data followed by the old tail, with mode 0644; a call that
// writes nothing leaves the file as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "file_contents.h"
#include "oracle.h"
#include "rodevirevi.h"
#include "scratch_dir.h"

namespace {

using rodevirevi_fuzz::Bytes;
using rodevirevi_fuzz::file_bytes;
using rodevirevi_fuzz::require;

struct Before {
    std::optional<Bytes> contents;
    mode_t mode = 0;
};

Before prepare(const std::string &path, bool exists, const Bytes &old, mode_t mode) {
    unlink(path.c_str());
    if (!exists) {
        return {};
    }
    rodevirevi_fuzz::put_file(path, old);
    require(chmod(path.c_str(), mode) == 0, "the fuzzer can set its file's mode");
    struct stat status;
    require(stat(path.c_str(), &status) == 0, "the fuzzer can see its file");
    return {old, status.st_mode & 07777};
}

std::optional<mode_t> mode_of(const std::string &path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    require(S_ISREG(status.st_mode), "the file stays a regular file");
    return status.st_mode & 07777;
}

void check_unchanged(const std::string &path, const Before &before) {
    require(file_bytes(path) == before.contents, "a call that writes nothing leaves the contents");
    if (before.contents) {
        require(mode_of(path) == before.mode, "a call that writes nothing leaves the mode");
    }
}

void check_written(const std::string &path, const Before &before, const Bytes &data) {
    Bytes expected = data;
    if (before.contents && before.contents->size() > data.size()) {
        expected.insert(expected.end(),
                        before.contents->begin() + static_cast<ptrdiff_t>(data.size()),
                        before.contents->end());
    }
    require(file_bytes(path) == expected, "the file holds the data, then the old tail");
    require(mode_of(path) == mode_t{0644}, "the mode is 0644 after a write");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t flags = input.ConsumeIntegral<uint8_t>();
    const bool exists = (flags & 1) != 0;
    const bool null_path = (flags & 2) != 0;
    const bool null_data = (flags & 4) != 0;
    // Readable by its owner, so that the oracle can read it back whoever runs the fuzzer.
    const auto mode = static_cast<mode_t>((input.ConsumeIntegral<uint16_t>() & 07777) | 0400);
    const auto mask = static_cast<mode_t>(input.ConsumeIntegral<uint16_t>() & 0777);
    const Bytes old = input.ConsumeBytes<uint8_t>(
        input.ConsumeIntegralInRange<size_t>(0, input.remaining_bytes()));
    const Bytes bytes = input.ConsumeRemainingBytes<uint8_t>();

    const std::string path = rodevirevi_fuzz::scratch_dir() + "/record";
    const Before before = prepare(path, exists, old, mode);
    // The kernel's own answer, for whoever runs the fuzzer: root may write any file.
    const bool writable = !exists || access(path.c_str(), W_OK) == 0;

    const mode_t saved_mask = umask(mask);
    const int written =
        write_file(null_path ? nullptr : path.c_str(), null_data ? nullptr : bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
    umask(saved_mask);

    if (null_path || null_data || bytes.empty() || !writable) {
        require(written == 0, "a null pointer, a len of 0 or an unwritable file gives 0");
        check_unchanged(path, before);
        return 0;
    }
    require(written == static_cast<int>(bytes.size()), "a complete write returns len");
    check_written(path, before, bytes);
    return 0;
}
