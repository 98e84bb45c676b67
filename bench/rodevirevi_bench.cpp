// Cost of one call of each kind of query. Records are read from /nvram, so run the program through
// tools/device-root with a device's records; the property queries need no device.
#include <benchmark/benchmark.h>
#include <cutils/properties.h>

#include <cstdint>
#include <string>

#include "rodevirevi.h"

namespace {

// Called by each property benchmark for itself, so that any one of them can be run alone or in any
// order. The 80 sevens are a full processor id and decode to 40 bytes of 0x77.
void set_boot_properties() {
    property_set("ro.boot.binfo.product", "bench-product");
    property_set("ro.boot.binfo.processor_id", std::string(80, '7').c_str());
    property_set("ro.boot.binfo.zazi_rovozuzu", "false");
}

void BM_get_product(benchmark::State &state) {
    set_boot_properties();
    // "bench-product" takes 14 bytes with its terminator, so it fits and the copy succeeds.
    char buf[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_product(buf, sizeof buf));
    }
}
BENCHMARK(BM_get_product);

void BM_get_proc_id(benchmark::State &state) {
    set_boot_properties();
    // Exactly 40 bytes, the one length that get_proc_id() accepts.
    uint8_t out[40];
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_proc_id(out, sizeof out));
    }
}
BENCHMARK(BM_get_proc_id);

void BM_device_is_secure(benchmark::State &state) {
    set_boot_properties();
    int secure = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(device_is_secure(&secure));
    }
}
BENCHMARK(BM_device_is_secure);

void BM_get_imei(benchmark::State &state) {
    uint8_t imei[15];
    // Tried once before timing, as a missing record would otherwise be measured as a quick failed
    // open. The array is 15 bytes because get_imei() refuses any other length.
    if (get_imei(imei, sizeof imei) != 0) {
        state.SkipWithError("no /nvram/prdid/imei: run through tools/device-root");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_imei(imei, sizeof imei));
    }
}
BENCHMARK(BM_get_imei);

void BM_get_device_pin(benchmark::State &state) {
    uint32_t pin = 0;
    // The same trial call as for the imei; this reader takes no length, since the record's 4 bytes
    // fill the integer.
    if (get_device_pin(&pin) != 0) {
        state.SkipWithError("no /nvram/prdid/pin: run through tools/device-root");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_device_pin(&pin));
    }
}
BENCHMARK(BM_get_device_pin);

void BM_get_rand_16(benchmark::State &state) {
    uint8_t buf[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_rand(buf, sizeof buf));
    }
}
BENCHMARK(BM_get_rand_16);

}  // namespace

// Supplies main(), which runs the benchmarks that the BENCHMARK lines registered during static
// initialisation.
BENCHMARK_MAIN();
