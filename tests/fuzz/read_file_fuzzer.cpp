// read_file() on a real file of any contents against any capacity, and on a missing path and a
// directory: the bytes and the count on success, the caller's buffer and count untouched on any
// failure.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "file_contents.h"
#include "guarded_buffer.h"
#include "oracle.h"
#include "rodevirevi.h"
#include "scratch_dir.h"

namespace {

using rodevirevi_fuzz::Bytes;
using rodevirevi_fuzz::GuardedBuffer;
using rodevirevi_fuzz::require;

enum class Target { kFile, kMissing, kDirectory };
enum class Null { kNone, kPath, kBuf, kLen };

// Room that the library may never write: a capacity larger than the file gets only this much
// beyond it, so that capacities up to 4 GiB are tried while the oracle still sees every byte.
constexpr size_t kSlack = 64;

// Half the inputs get a file of their own contents, the rest a path that cannot be read as one.
Target target_of(uint8_t mode) {
    switch (mode % 4) {
        case 2:
            return Target::kMissing;
        case 3:
            return Target::kDirectory;
        default:
            return Target::kFile;
    }
}

std::string prepare(Target target, const Bytes &contents) {
    const std::string &dir = rodevirevi_fuzz::scratch_dir();
    if (target == Target::kDirectory) {
        const std::string path = dir + "/folder";
        mkdir(path.c_str(), 0700);
        return path;
    }
    const std::string path = dir + "/record";
    if (target == Target::kMissing) {
        unlink(path.c_str());
    } else {
        rodevirevi_fuzz::put_file(path, contents);
    }
    return path;
}

int expected_failure(Target target, Null null, size_t size, uint32_t capacity) {
    if (null != Null::kNone) {
        return -EINVAL;
    }
    if (target == Target::kMissing) {
        return -ENOENT;
    }
    if (target == Target::kDirectory) {
        return -EISDIR;
    }
    return size > capacity ? -EFBIG : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t mode = input.ConsumeIntegral<uint8_t>();
    const Target target = target_of(mode);
    const auto null = static_cast<Null>((mode >> 2) % 4);
    const uint32_t capacity = input.ConsumeIntegral<uint32_t>();
    const Bytes contents = input.ConsumeRemainingBytes<uint8_t>();
    const std::string path = prepare(target, contents);

    GuardedBuffer buf(capacity < contents.size() + kSlack ? capacity : contents.size() + kSlack);
    uint32_t len = capacity;
    const int status =
        read_file(null == Null::kPath ? nullptr : path.c_str(),
                  null == Null::kBuf ? nullptr : buf.data(), null == Null::kLen ? nullptr : &len);
    const int expected = expected_failure(target, null, contents.size(), capacity);
    require(status == expected,
            "the result is the one the file, the capacity and the arguments call for");
    if (status != 0) {
        require(buf.untouched(), "a failure leaves the buffer untouched");
        require(len == capacity, "a failure leaves the count alone");
        return 0;
    }
    require(len == contents.size(), "the count is the file's size");
    require(std::equal(contents.begin(), contents.end(), buf.room_begin()),
            "the bytes are the file's");
    require(buf.marked(contents.size(), buf.room()), "nothing past the file's size is written");
    require(buf.guards_intact(), "nothing is written outside the buffer");
    return 0;
}
