// read_file() and the identity-store readers against the four system calls that any reader of a
// record makes: open, fstat, read and close of the same record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench_support.h"
#include "rodevirevi.h"

namespace {

using rodevirevi_bench::succeeds;

// Room for the largest record in the table, the 64 bytes of jdm_bsn; read_floor() refuses anything
// larger.
constexpr uint32_t kRoom = 64;

using Reader = int (*)(uint8_t *, uint32_t);

// Gives get_device_pin() the signature of the other readers. The length is dropped because the pin
// is always 4 bytes, and `buf` must be aligned for a uint32_t, which reader() sees to.
int read_pin(uint8_t *buf, uint32_t) {
    return get_device_pin(reinterpret_cast<uint32_t *>(buf));
}

// One row feeds two benchmarks: `read` and `size` go to reader(), `path` to record_floor(), and
// `function` names both.
struct Record {
    const char *function;
    Reader read;
    const char *path;
    uint32_t size;
};

// Each size must be the one its reader insists on, since another length gives -EFBIG and ends the
// benchmark; none may exceed kRoom.
const Record kRecords[] = {
    {"get_bsn", get_bsn, "/nvram/boardid/bsn", 11},
    {"get_jbsn", get_jbsn, "/nvram/boardid/jdm_bsn", 64},
    {"get_bt_mac", get_bt_mac, "/nvram/boardid/macaddressbt", 6},
    {"get_wlan_mac", get_wlan_mac, "/nvram/boardid/macaddresswlan", 6},
    {"get_imei", get_imei, "/nvram/prdid/imei", 15},
    {"get_imei2", get_imei2, "/nvram/prdid/imei_2", 15},
    {"get_meid", get_meid, "/nvram/prdid/meid", 14},
    {"get_device_pin", read_pin, "/nvram/prdid/pin", 4},
};

// What a reader cannot do without, opened as the library opens it; a record that is not whole ends
// the benchmark.
bool read_floor(const char *path, uint8_t *buf) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    // The order matters: `status` is filled only if fstat succeeds, and the size is held to the
    // buffer before it is used as the read length. A 15-byte imei passes when read returns 15; an
    // empty record passes with 0.
    bool whole = fstat(fd, &status) == 0 && status.st_size <= kRoom &&
                 read(fd, buf, static_cast<size_t>(status.st_size)) == status.st_size;
    // Reached whether or not the read was whole, so repeated rounds do not run out of descriptors.
    close(fd);
    return whole;
}

void record_floor(benchmark::State &state, const char *path) {
    alignas(uint32_t) uint8_t buf[kRoom];
    if (!read_floor(path, buf)) {
        state.SkipWithError("no record: run through tools/bench, in the sample device's root");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_floor(path, buf));
        benchmark::ClobberMemory();
    }
}

void reader(benchmark::State &state, Reader read_record, uint32_t size) {
    // The alignment is for read_pin(), which writes through a uint32_t pointer into these bytes.
    alignas(uint32_t) uint8_t buf[kRoom];
    if (!succeeds(state, read_record(buf, size))) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_record(buf, size));
        benchmark::ClobberMemory();
    }
}

constexpr char kReadFilePath[] = "/nvram/prdid/imei";

void BM_read_file(benchmark::State &state) {
    uint8_t buf[kRoom];
    uint32_t len = sizeof buf;
    if (!succeeds(state, read_file(kReadFilePath, buf, &len))) {
        return;
    }
    for (auto _ : state) {
        // `len` is capacity going in and file size coming out: after a 15-byte record it holds 15,
        // so it is set back to 64 for each round to repeat the same call.
        len = sizeof buf;
        benchmark::DoNotOptimize(read_file(kReadFilePath, buf, &len));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_read_file);

void BM_read_file_floor(benchmark::State &state) {
    record_floor(state, kReadFilePath);
}
BENCHMARK(BM_read_file_floor);

// Registered before main() runs, beside read_file's pair, one pair to a record.
[[maybe_unused]] const bool kRegistered = [] {
    for (const Record &record : kRecords) {
        // A row named get_bsn becomes BM_get_bsn and BM_get_bsn_floor.
        const std::string name = std::string("BM_") + record.function;
        benchmark::RegisterBenchmark(name.c_str(), reader, record.read, record.size);
        benchmark::RegisterBenchmark((name + "_floor").c_str(), record_floor, record.path);
    }
    // The value carries nothing; it lets the lambda run as the initialiser of a constant.
    return true;
}();

}  // namespace
