/*
 * Prints the version fixed at build time; the command takes no arguments.
 */
#include <cstdio>

#include "commands.h"
#include "version.h"

namespace rodevirevi_tool {

int version_command(const Args &args) {
    expect_arg_count(args, 0, 0);
    printf("rodevirevi %s\n", kVersion);
    return kExitOk;
}

}  // namespace rodevirevi_tool
