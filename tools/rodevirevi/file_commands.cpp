/*
 * Moves whole files between disk and hex text: reading prints a file's bytes as digits, writing
 * decodes its digits before the file is touched.
 */
#include <cstdio>

#include "commands.h"
#include "count.h"
#include "hex.h"
#include "rodevirevi.h"
#include "status.h"
#include "write_failure.h"

namespace rodevirevi_tool {

int read_command(const Args &args) {
    expect_arg_count(args, 1, 2);
    uint32_t capacity = kDefaultReadCapacity;
    if (args.size() == 2) {
        capacity = parse_count(args[1], kMaxReadCapacity);
    }
    Bytes bytes(capacity);
    // In, the room in the buffer; out, the bytes read, so only those are printed and not the zeros
    // after them.
    uint32_t size = capacity;
    const int status = read_file(args[0].c_str(), bytes.data(), &size);
    if (status != 0) {
        return fail(args[0] + ": " + describe_status(status));
    }
    printf("%s\n", to_hex(bytes.data(), size).c_str());
    return kExitOk;
}

int write_command(const Args &args) {
    expect_arg_count(args, 2, 2);
    const Bytes bytes = parse_hex(args[1]);
    const auto size = static_cast<uint32_t>(bytes.size());
    // Any result but the full size, a short count included, is a failure.
    if (write_file(args[0].c_str(), bytes.data(), size) != static_cast<int>(size)) {
        const std::string reason = write_failure_reason(args[0]);
        return fail(args[0] + ": cannot write" + (reason.empty() ? "" : ": " + reason));
    }
    return kExitOk;
}

}  // namespace rodevirevi_tool
