// Sixteen threads calling all seventeen functions at once, in a device root: every call must give
// exactly what the same call gives when one thread makes it alone, and no descriptor may be left
// open. The device is either the sample one, its records bound read-only and its build.prop loaded
// by the property stand-in, or a bare one, where the stand-ins alone answer and every record is
// missing.

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rodevirevi.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

using rodevirevi_test::hex;
using rodevirevi_test::kMarker;
using rodevirevi_test::marked;
using rodevirevi_test::open_descriptors;
using rodevirevi_test::TempDir;

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 10000;

// Everything a call left behind: its result and the caller's bytes afterwards.
struct Outcome {
    int status = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const Outcome &other) const {
        return status == other.status && bytes == other.bytes;
    }
};

std::string describe(const Outcome &outcome) {
    return std::to_string(outcome.status) + " [" + hex(outcome.bytes.data(), outcome.bytes.size()) +
           "]";
}

// What is the thread's own: a file that only it writes.
struct Scratch {
    std::string path;
    uint8_t tag;
};

// Runs `call` on a marked buffer with room to spare, so that a byte written past the value, or one
// left unwritten, shows in the outcome.
template <size_t N, typename Call>
Outcome into(Call call) {
    auto buf = marked<N>();
    const int status = call(buf.data());
    return {status, std::vector<uint8_t>(buf.begin(), buf.end())};
}

char *text(uint8_t *buf) {
    return reinterpret_cast<char *>(buf);
}

// A query for `Len` bytes, given room for eight more, which must keep their marker.
template <int (*Query)(uint8_t *, uint32_t), uint32_t Len>
Outcome bytes_query(const Scratch &) {
    return into<Len + 8>([](uint8_t *buf) { return Query(buf, Len); });
}

template <int (*Query)(char *, uint32_t), uint32_t Len>
Outcome text_query(const Scratch &) {
    return into<Len + 8>([](uint8_t *buf) { return Query(text(buf), Len); });
}

// The capacity `*len` and what read_file left in it belong to the outcome too.
Outcome read_into(const char *path, uint32_t capacity) {
    return into<80>([&](uint8_t *buf) {
        uint32_t len = capacity;
        const int status = read_file(path, buf + sizeof len, &len);
        memcpy(buf, &len, sizeof len);
        return status;
    });
}

// Each thread writes bytes of its own, so that a write landing in another thread's file, or two
// writes mixed up, fails the read-back that follows.
Outcome write_and_read_back(const Scratch &scratch) {
    std::vector<uint8_t> data(24);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(scratch.tag * 31 + i);
    }
    const int written =
        write_file(scratch.path.c_str(), data.data(), static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> back(data.size() + 1, kMarker);
    uint32_t len = static_cast<uint32_t>(back.size());
    const int read = read_file(scratch.path.c_str(), back.data(), &len);
    back.resize(len);
    return {written, {static_cast<uint8_t>(read == 0), static_cast<uint8_t>(back == data)}};
}

// Random bytes differ from call to call; what must not differ is the status, that the bytes asked
// for were written, and that none past them were.
Outcome random_fill() {
    constexpr size_t kAsked = 32;
    auto buf = marked<kAsked + 8>();
    const int status = get_rand(buf.data(), kAsked);
    bool filled = false;
    for (size_t i = 0; i < kAsked; ++i) {
        filled |= buf[i] != kMarker;
    }
    bool tail_kept = true;
    for (size_t i = kAsked; i < buf.size(); ++i) {
        tail_kept &= buf[i] == kMarker;
    }
    return {status, {static_cast<uint8_t>(filled), static_cast<uint8_t>(tail_kept)}};
}

constexpr char kProduct[] = "ro.boot.binfo.product";
constexpr char kProcId[] = "ro.boot.binfo.processor_id";
constexpr char kJbsn[] = "/nvram/boardid/jdm_bsn";

// The statuses that each device must give, so that a run in which every call fails alike, or one
// on the wrong device, fails.
struct Call {
    const char *name;
    int on_sample;
    int on_bare;
    Outcome (*run)(const Scratch &);
};

// Main paths and refusals of every function, each the same call every time it is made.
const Call kCalls[] = {
    {"get_device_property", 0, 0,
     [](const Scratch &) {
         return into<40>([](uint8_t *b) { return get_device_property(kProduct, text(b), 32); });
     }},
    {"get_device_property absent", 0, 0,
     [](const Scratch &) {
         return into<20>([](uint8_t *b) { return get_device_property("ro.none", text(b), 16); });
     }},
    {"get_device_property too long", -ENOMEM, 0,
     [](const Scratch &) {
         return into<20>([](uint8_t *b) { return get_device_property(kProcId, text(b), 16); });
     }},
    {"get_device_property_hex", 0, 0,
     [](const Scratch &) {
         return into<48>([](uint8_t *b) { return get_device_property_hex(kProcId, b, 40); });
     }},
    {"get_device_property_hex too long", -ENOMEM, 0,
     [](const Scratch &) {
         return into<12>([](uint8_t *b) { return get_device_property_hex(kProcId, b, 8); });
     }},
    {"read_file", 0, -ENOENT, [](const Scratch &) { return read_into(kJbsn, 72); }},
    {"read_file too large", -EFBIG, -ENOENT, [](const Scratch &) { return read_into(kJbsn, 63); }},
    {"read_file missing", -ENOENT, -ENOENT,
     [](const Scratch &) { return read_into("/nvram/none", 72); }},
    {"read_file directory", -EISDIR, -EISDIR,
     [](const Scratch &) { return read_into("/nvram", 72); }},
    {"write_file", 24, 24, write_and_read_back},
    {"get_product", 0, 0, text_query<get_product, 32>},
    {"get_product too long", -ENOMEM, 0, text_query<get_product, 4>},
    {"get_variant", 0, 0, text_query<get_variant, 32>},
    {"get_proc_id", 0, 0, bytes_query<get_proc_id, 40>},
    {"get_proc_id wrong length", -EFBIG, -EFBIG, bytes_query<get_proc_id, 39>},
    {"device_is_secure", 0, 0,
     [](const Scratch &) {
         return into<sizeof(int)>([](uint8_t *b) {
             int secure = -1;
             const int status = device_is_secure(&secure);
             memcpy(b, &secure, sizeof secure);
             return status;
         });
     }},
    {"get_bsn", 0, -ENOENT, bytes_query<get_bsn, 11>},
    {"get_bsn wrong length", -EFBIG, -EFBIG, bytes_query<get_bsn, 12>},
    {"get_jbsn", 0, -ENOENT, bytes_query<get_jbsn, 64>},
    {"get_bt_mac", 0, -ENOENT, bytes_query<get_bt_mac, 6>},
    {"get_wlan_mac", 0, -ENOENT, bytes_query<get_wlan_mac, 6>},
    {"get_imei", 0, -ENOENT, bytes_query<get_imei, 15>},
    {"get_imei2", 0, -ENOENT, bytes_query<get_imei2, 15>},
    {"get_meid", 0, -ENOENT, bytes_query<get_meid, 14>},
    {"get_device_pin", 0, -ENOENT,
     [](const Scratch &) {
         return into<sizeof(uint32_t)>([](uint8_t *b) {
             uint32_t pin = 0xA5A5A5A5;
             const int status = get_device_pin(&pin);
             memcpy(b, &pin, sizeof pin);
             return status;
         });
     }},
    {"get_rand", 0, 0, [](const Scratch &) { return random_fill(); }},
    {"get_rand null", -1, -1,
     [](const Scratch &) {
         return Outcome{get_rand(nullptr, 16), {}};
     }},
};

constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

// What one call gave in one thread: its first outcome, and the first of any that differed from it.
struct Seen {
    size_t calls = 0;
    Outcome first;
    size_t others = 0;
    Outcome other;

    void add(Outcome got) {
        if (calls++ == 0) {
            first = std::move(got);
        } else if (!(got == first) && others++ == 0) {
            other = std::move(got);
        }
    }
};

// The calls in an order of the thread's own, the same on every run.
void hammer(int index, const Scratch &scratch, std::atomic<int> &ready, std::vector<Seen> &seen) {
    std::minstd_rand pick(static_cast<unsigned>(index) + 1);
    std::uniform_int_distribution<size_t> which(0, kCallCount - 1);
    // All threads start together, so that the calls overlap from the first one on, the stand-ins'
    // first use included.
    ready.fetch_add(1);
    while (ready.load() < kThreads) {
        std::this_thread::yield();
    }
    for (int i = 0; i < kCallsPerThread; ++i) {
        const size_t c = which(pick);
        seen[c].add(kCalls[c].run(scratch));
    }
}

// Failures, each naming the call and what it gave in the thread against what it gave alone.
void compare(int thread, const std::vector<Seen> &seen, const std::vector<Outcome> &alone) {
    for (size_t c = 0; c < kCallCount; ++c) {
        const Seen &call = seen[c];
        if (call.calls > 0 && !(call.first == alone[c])) {
            ADD_FAILURE() << "thread " << thread << ", " << kCalls[c].name << ": got "
                          << describe(call.first) << ", alone " << describe(alone[c]);
        }
        if (call.others > 0) {
            ADD_FAILURE() << "thread " << thread << ", " << kCalls[c].name << ": " << call.others
                          << " of " << call.calls << " calls gave " << describe(call.other)
                          << " instead of " << describe(call.first);
        }
    }
}

// The statuses say which device the calls must find; the device root says that /nvram is the
// device's own rather than the host's.
void stress(int Call::*status) {
    const char *root = getenv("RODEVIREVI_DEVICE_ROOT");
    ASSERT_TRUE(root != nullptr && strcmp(root, "1") == 0)
        << "run through tools/device-root, which sets RODEVIREVI_DEVICE_ROOT=1";
    const TempDir scratch_dir;
    const size_t descriptors_before = open_descriptors();

    std::vector<Scratch> scratch;
    for (int t = 0; t < kThreads; ++t) {
        scratch.push_back(
            {scratch_dir.path() + "/thread-" + std::to_string(t), static_cast<uint8_t>(t)});
    }
    std::vector<std::vector<Seen>> seen(kThreads, std::vector<Seen>(kCallCount));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(hammer, t, std::cref(scratch[t]), std::ref(ready), std::ref(seen[t]));
    }
    for (std::thread &thread : threads) {
        thread.join();
    }

    // Alone only now, so that the threads were the first to call anything.
    std::vector<Outcome> alone;
    const Scratch own{scratch_dir.path() + "/alone", 0xFF};
    for (const Call &call : kCalls) {
        alone.push_back(call.run(own));
        EXPECT_EQ(call.*status, alone.back().status) << call.name;
    }
    for (int t = 0; t < kThreads; ++t) {
        compare(t, seen[t], alone);
    }
    for (size_t c = 0; c < kCallCount; ++c) {
        size_t calls = 0;
        for (const std::vector<Seen> &thread : seen) {
            calls += thread[c].calls;
        }
        EXPECT_GT(calls, 0u) << kCalls[c].name << " was never called";
    }
    EXPECT_EQ(descriptors_before, open_descriptors());
}

// The sample device's records, bound read-only, and its build.prop in the property stand-in.
TEST(ThreadStress, SampleDevice) {
    stress(&Call::on_sample);
}

// No records and no properties: the refusals of a device that has none, and the stand-ins' own
// defaults.
TEST(ThreadStress, BareDevice) {
    stress(&Call::on_bare);
}

}  // namespace
