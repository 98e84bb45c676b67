#pragma once

#include <cstdio>
#include <cstdlib>

namespace rodevirevi_fuzz {

// A result that contradicts the function's contract is a finding like any crash: aborting makes
// libFuzzer keep the input that caused it.
inline void require(bool holds, const char *contract) {
    if (!holds) {
        fprintf(stderr, "contract broken: %s\n", contract);
        abort();
    }
}

}  // namespace rodevirevi_fuzz
