/*
 * Prints one property, either as text or, after --hex, as a given number of bytes in hex. Both
 * forms report a failed read under the key's name.
 */
#include <cstdio>

#include "commands.h"
#include "count.h"
#include "hex.h"
#include "property_room.h"
#include "rodevirevi.h"
#include "status.h"

namespace rodevirevi_tool {

namespace {

int print_text(const std::string &key) {
    char text[kPropertyRoom] = {};
    const int status = get_device_property(key.c_str(), text, kPropertyRoom);
    if (status != 0) {
        return fail(key + ": " + describe_status(status));
    }
    printf("%s\n", text);
    return kExitOk;
}

int print_hex(const std::string &key, uint32_t count) {
    // Sized by the caller's count, and all of it is printed: N bytes give 2 * N digits.
    Bytes bytes(count);
    const int status = get_device_property_hex(key.c_str(), bytes.data(), count);
    if (status != 0) {
        return fail(key + ": " + describe_status(status));
    }
    printf("%s\n", to_hex(bytes).c_str());
    return kExitOk;
}

}  // namespace

int prop_command(const Args &args) {
    // Tested before the argument count, since this form has three arguments and the plain one has
    // one.
    if (!args.empty() && args[0] == "--hex") {
        const Args operands(args.begin() + 1, args.end());
        if (operands.size() != 2) {
            throw Misuse("--hex wants N and KEY");
        }
        return print_hex(operands[1], parse_count(operands[0], kMaxByteCount));
    }
    expect_arg_count(args, 1, 1);
    // A key that starts with a dash is refused here, though the --hex form takes one.
    if (args[0].rfind('-', 0) == 0) {
        throw Misuse("unknown option '" + args[0] + "'");
    }
    return print_text(args[0]);
}

}  // namespace rodevirevi_tool
