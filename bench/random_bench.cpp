// get_rand() against the secure service's ss_get_rand() with the same arguments.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "rodevirevi.h"
#include "secure_service.h"

namespace {

using rodevirevi_bench::succeeds;

// Shared by both benchmarks, so that the two figures differ by the wrapper and not by the amount
// of data.
constexpr uint32_t kBytes = 16;

void BM_get_rand(benchmark::State &state) {
    uint8_t buf[kBytes];
    // get_rand() hands back the service's own result, so this untimed call also shows whether the
    // service answers.
    if (!succeeds(state, get_rand(buf, sizeof buf))) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_rand(buf, sizeof buf));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_get_rand);

void BM_get_rand_floor(benchmark::State &state) {
    uint8_t buf[kBytes];
    for (auto _ : state) {
        benchmark::DoNotOptimize(ss_get_rand(buf, sizeof buf));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_get_rand_floor);

}  // namespace
