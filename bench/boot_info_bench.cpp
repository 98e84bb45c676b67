// The boot-information queries against property_get() of the same key, into a buffer of the size
// the text queries are given.
#include <benchmark/benchmark.h>
#include <cutils/properties.h>

#include <cstdint>

#include "bench_support.h"
#include "rodevirevi.h"

namespace {

using rodevirevi_bench::has_property;
using rodevirevi_bench::succeeds;

// One byte more than the longest stored value with its terminator, 93 for a PROPERTY_VALUE_MAX of
// 92, so neither the queries nor property_get() can run out of room on a value of full length.
constexpr uint32_t kTextRoom = PROPERTY_VALUE_MAX + 1;

// The query is a template argument, so each instance calls its function directly, with no pointer
// call added to the time. It must take a buffer and its length and return 0 on success.
template <int (*Query)(char *, uint32_t)>
void text_query(benchmark::State &state, const char *key) {
    char buf[kTextRoom];
    // Both checks are needed: an absent property reads as "" with 0, so the query's status alone
    // would not reveal it. The second runs only when the first passes, which leaves a single error
    // on the state.
    if (!has_property(state, key) || !succeeds(state, Query(buf, sizeof buf))) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Query(buf, sizeof buf));
        // The result is only a status, so the clobber is what makes the bytes stored in the buffer
        // count as used.
        benchmark::ClobberMemory();
    }
}

// Gives the lower bound for a query: the bare property read with the same key and buffer size,
// under the same presence check.
void property_floor(benchmark::State &state, const char *key) {
    char buf[kTextRoom];
    if (!has_property(state, key)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(property_get(key, buf, nullptr));
        benchmark::ClobberMemory();
    }
}

constexpr char kProduct[] = "ro.boot.binfo.product";
constexpr char kVariant[] = "ro.boot.binfo.variant";
constexpr char kSecure[] = "ro.boot.binfo.zazi_rovozuzu";
constexpr char kProcId[] = "ro.boot.binfo.processor_id";

void BM_get_product(benchmark::State &state) {
    text_query<get_product>(state, kProduct);
}
void BM_get_product_floor(benchmark::State &state) {
    property_floor(state, kProduct);
}
BENCHMARK(BM_get_product);
BENCHMARK(BM_get_product_floor);

void BM_get_variant(benchmark::State &state) {
    text_query<get_variant>(state, kVariant);
}
void BM_get_variant_floor(benchmark::State &state) {
    property_floor(state, kVariant);
}
BENCHMARK(BM_get_variant);
BENCHMARK(BM_get_variant_floor);

void BM_device_is_secure(benchmark::State &state) {
    int secure = 0;
    // An untimed first call, made after the key is known to be set, keeps a failing query out of
    // the loop.
    if (!has_property(state, kSecure) || !succeeds(state, device_is_secure(&secure))) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(device_is_secure(&secure));
        benchmark::ClobberMemory();
    }
}
void BM_device_is_secure_floor(benchmark::State &state) {
    property_floor(state, kSecure);
}
BENCHMARK(BM_device_is_secure);
BENCHMARK(BM_device_is_secure_floor);

void BM_get_proc_id(benchmark::State &state) {
    // get_proc_id() accepts no length but 40 and answers -EFBIG to others; 80 hex digits make
    // these 40 bytes.
    uint8_t out[40];
    if (!has_property(state, kProcId) || !succeeds(state, get_proc_id(out, sizeof out))) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_proc_id(out, sizeof out));
        benchmark::ClobberMemory();
    }
}
void BM_get_proc_id_floor(benchmark::State &state) {
    // Holds the digits as text, since property_get() does not decode: 80 characters and the
    // terminator fit in 92 bytes. The gap to BM_get_proc_id is thus what the query adds to the
    // read, decoding included.
    char text[PROPERTY_VALUE_MAX];
    if (!has_property(state, kProcId)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(property_get(kProcId, text, nullptr));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_get_proc_id);
BENCHMARK(BM_get_proc_id_floor);

}  // namespace
