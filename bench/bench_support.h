#pragma once

#include <benchmark/benchmark.h>
#include <cutils/properties.h>

namespace rodevirevi_bench {

// The queries read the sample device's properties and records; without them every figure would
// be that of a failure path.
inline bool has_property(benchmark::State &state, const char *key) {
    char value[PROPERTY_VALUE_MAX];
    if (property_get(key, value, nullptr) > 0) {
        return true;
    }
    state.SkipWithError("property not set: run through tools/bench, which loads the sample device");
    return false;
}

inline bool succeeds(benchmark::State &state, int status) {
    if (status == 0) {
        return true;
    }
    state.SkipWithError("the query fails: run through tools/bench, in the sample device's root");
    return false;
}

}  // namespace rodevirevi_bench
