// The hex decoder against the strtol() call per pair that it replaced, on the same 80 digits, and
// get_device_property_hex() as its output grows, beside property_get() of the same value.
#include <benchmark/benchmark.h>
#include <cutils/properties.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/hex_pair.h"
#include "bench_support.h"
#include "rodevirevi.h"

namespace {

using rodevirevi_bench::succeeds;

// The sample device's processor id.
constexpr char kDigits[] =
    "7c3a91e45bd02f681e9a4c73b2d85f063c71e9a458b20d6fa4e17c3906d2b85f93c4a17e2f5b08d6";
constexpr size_t kPairs = (sizeof kDigits - 1) / 2;

void decode_with_table(const char *text, uint8_t *out) {
    rodevirevi::decode_hex_pairs(text, out, kPairs);
}

void decode_with_strtol(const char *text, uint8_t *out) {
    for (size_t i = 0; i < kPairs; ++i) {
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        out[i] = static_cast<uint8_t>(strtol(pair, nullptr, 16));
    }
}

template <void (*Decode)(const char *, uint8_t *)>
void decode(benchmark::State &state) {
    char text[sizeof kDigits];
    memcpy(text, kDigits, sizeof text);
    uint8_t table_out[kPairs];
    uint8_t strtol_out[kPairs];
    decode_with_table(text, table_out);
    decode_with_strtol(text, strtol_out);
    if (memcmp(table_out, strtol_out, kPairs) != 0) {
        state.SkipWithError("the decoder and strtol disagree");
        return;
    }
    uint8_t out[kPairs];
    for (auto _ : state) {
        // The text is new to the compiler in every round, so nothing is decoded ahead of time.
        benchmark::DoNotOptimize(text);
        Decode(text, out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_hex_decode(benchmark::State &state) {
    decode<decode_with_table>(state);
}
BENCHMARK(BM_hex_decode);

void BM_hex_decode_strtol(benchmark::State &state) {
    decode<decode_with_strtol>(state);
}
BENCHMARK(BM_hex_decode_strtol);

constexpr char kGrowthKey[] = "bench.hex";

// The value fills `len` bytes up to the longest value the service stores, 91 digits, whose last
// digit stands alone in byte 46: beyond that, `len` adds only zeros.
void set_value_for(size_t len) {
    std::string value;
    while (value.size() < std::min<size_t>(2 * len, PROPERTY_VALUE_MAX - 1)) {
        value += kDigits[value.size() % (sizeof kDigits - 1)];
    }
    property_set(kGrowthKey, value.c_str());
}

void BM_get_device_property_hex(benchmark::State &state) {
    const auto len = static_cast<uint32_t>(state.range(0));
    set_value_for(len);
    std::vector<uint8_t> out(len);
    if (!succeeds(state, get_device_property_hex(kGrowthKey, out.data(), len))) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_device_property_hex(kGrowthKey, out.data(), len));
        benchmark::ClobberMemory();
    }
}

void BM_get_device_property_hex_floor(benchmark::State &state) {
    set_value_for(static_cast<size_t>(state.range(0)));
    char text[PROPERTY_VALUE_MAX];
    for (auto _ : state) {
        benchmark::DoNotOptimize(property_get(kGrowthKey, text, nullptr));
        benchmark::ClobberMemory();
    }
}

void growth_lengths(benchmark::internal::Benchmark *b) {
    for (int len : {1, 2, 4, 8, 16, 32, 40, 46, 64, 256, 4096}) {
        b->Arg(len);
    }
}
BENCHMARK(BM_get_device_property_hex)->Apply(growth_lengths);
BENCHMARK(BM_get_device_property_hex_floor)->Apply(growth_lengths);

}  // namespace
