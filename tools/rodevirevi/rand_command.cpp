/*
 * Prints the requested number of random bytes as one line of hex, or nothing on stdout if they
 * cannot be had.
 */
#include <cstdio>

#include "commands.h"
#include "count.h"
#include "hex.h"
#include "rodevirevi.h"
#include "status.h"

namespace rodevirevi_tool {

int rand_command(const Args &args) {
    expect_arg_count(args, 1, 1);
    // Bounds the buffer before it is allocated.
    const uint32_t count = parse_count(args[0], kMaxByteCount);
    Bytes bytes(count);
    const int status = get_rand(bytes.data(), count);
    if (status != 0) {
        return fail("rand: " + describe_status(status));
    }
    printf("%s\n", to_hex(bytes).c_str());
    return kExitOk;
}

}  // namespace rodevirevi_tool
