#pragma once

#include <cutils/properties.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "rodevirevi.h"

namespace rodevirevi_test {

// Built for a device, the tests leave its identity records alone and only read /nvram. The host
// builds the same sources so too, to run them against the sample devices.
#if defined(__ANDROID__) || defined(RODEVIREVI_TEST_NVRAM_READ_ONLY)
constexpr bool kNvramReadOnly = true;
#else
constexpr bool kNvramReadOnly = false;
#endif

// The property that the tests set and read back: one of their own, under debug., which a test
// started from a device's shell may set.
constexpr char kOwnedProperty[] = "debug.rodevirevi.test";

// Filled into buffers before a call, so that a stray write or a missing terminator shows.
constexpr uint8_t kMarker = 0xA5;

// The descriptors the process holds open, the listing's own included: a call that leaks one shows
// as a count that grew.
inline size_t open_descriptors() {
    DIR *listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        ADD_FAILURE() << "/proc/self/fd: " << strerror(errno);
        return 0;
    }
    size_t count = 0;
    while (const dirent *entry = readdir(listing)) {
        count += strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0;
    }
    closedir(listing);
    return count;
}

// The device tree's GoogleTest, a snapshot between 1.7.0 and 1.8.0, cannot skip a case. A case
// that cannot run where it is built says why, in its output and as a property of its result, and
// ends as passed: `return not_run(...);`.
inline void not_run(const std::string &why) {
    testing::Test::RecordProperty("not_run", why);
    std::cout << "not run here: " << why << std::endl;
}

// The seven readers of sized records, each with its record and that record's fixed size; only
// the BSN refuses a record shorter than its size.
struct SizedRecordReader {
    const char *name;
    int (*read)(uint8_t *, uint32_t);
    const char *path;
    uint32_t size;
    bool short_refused;
};

inline void PrintTo(const SizedRecordReader &r, std::ostream *os) {
    *os << r.name;
}

constexpr SizedRecordReader kSizedRecordReaders[] = {
    {"bsn", get_bsn, "/nvram/boardid/bsn", 11, true},
    {"jbsn", get_jbsn, "/nvram/boardid/jdm_bsn", 64, false},
    {"bt_mac", get_bt_mac, "/nvram/boardid/macaddressbt", 6, false},
    {"wlan_mac", get_wlan_mac, "/nvram/boardid/macaddresswlan", 6, false},
    {"imei", get_imei, "/nvram/prdid/imei", 15, false},
    {"imei2", get_imei2, "/nvram/prdid/imei_2", 15, false},
    {"meid", get_meid, "/nvram/prdid/meid", 14, false},
};

template <size_t N>
std::array<uint8_t, N> marked() {
    std::array<uint8_t, N> buf;
    buf.fill(kMarker);
    return buf;
}

inline void set_property(const std::string &key, const std::string &value) {
    ASSERT_EQ(0, property_set(key.c_str(), value.c_str())) << key << "=" << value;
}

inline std::string hex(const uint8_t *bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

// A buffer just past 2 GiB, where a 32-bit length stops fitting an int; its first bytes and its
// last byte hold the marker. Pages are mapped only as the library touches them, but the library
// zero-fills the whole capacity, so a machine with less memory would kill the test instead.
class HugeBuffer {
  public:
    static constexpr size_t kSize = 0x80000001u;

    HugeBuffer() {
        if (memory_ < kSize) {
            return;
        }
        void *mem = mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mem != MAP_FAILED) {
            bytes_ = static_cast<uint8_t *>(mem);
            memset(bytes_, kMarker, 8);
            bytes_[kSize - 1] = kMarker;
        }
    }
    ~HugeBuffer() {
        if (bytes_ != nullptr) {
            munmap(bytes_, kSize);
        }
    }
    HugeBuffer(const HugeBuffer &) = delete;
    HugeBuffer &operator=(const HugeBuffer &) = delete;

    // Null when the address space or the machine's memory has no room for it, as may be so on a
    // 32-bit target.
    uint8_t *data() const {
        return bytes_;
    }
    // Why data() is null, for the skip message.
    std::string shortage() const {
        if (memory_ < kSize) {
            return "needs " + std::to_string(kSize) + " bytes of memory; the machine has " +
                   std::to_string(memory_);
        }
        return "no room in the address space for " + std::to_string(kSize) + " bytes";
    }
    uint8_t last() const {
        return bytes_[kSize - 1];
    }

  private:
    // RAM and swap in bytes, or the most there can be when /proc/meminfo does not tell. Read as
    // text, since a 32-bit sysinfo() under user-mode QEMU keeps only the low bits of a larger
    // host's memory.
    static uint64_t machine_memory() {
        std::ifstream meminfo("/proc/meminfo");
        uint64_t kib = 0;
        bool found = false;
        for (std::string key; meminfo >> key;) {
            uint64_t value = 0;
            if ((key == "MemTotal:" || key == "SwapTotal:") && meminfo >> value) {
                kib += value;
                found = true;
            }
        }
        return found ? kib * 1024 : UINT64_MAX;
    }

    uint64_t memory_ = machine_memory();
    uint8_t *bytes_ = nullptr;
};

}  // namespace rodevirevi_test
