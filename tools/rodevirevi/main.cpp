#include <cstdio>
#include <exception>
#include <string>

#include "cli.h"
#include "commands.h"
#include "usage.h"

namespace rodevirevi_tool {

void expect_arg_count(const Args &args, size_t min, size_t max) {
    if (args.size() < min || args.size() > max) {
        throw Misuse("wrong number of arguments");
    }
}

// A message that cannot reach stderr has nowhere else to go; the exit status still tells.
int fail(const std::string &message) {
    fprintf(stderr, "rodevirevi: %s\n", message.c_str());  // NOLINT(cert-err33-c)
    return kExitFailed;
}

namespace {

struct Command {
    const char *name;
    int (*run)(const Args &args);
};

constexpr Command kCommands[] = {
    {"--json", json_command}, {"get", get_command},   {"check", check_command},
    {"prop", prop_command},   {"read", read_command}, {"write", write_command},
    {"rand", rand_command},
};

int dispatch(const Args &args) {
    if (args.empty()) {
        return list_command(args);
    }
    if (args[0] == "--help" || args[0] == "-h") {
        print_usage(stdout);
        return kExitOk;
    }
    for (const Command &command : kCommands) {
        if (args[0] == command.name) {
            return command.run(Args(args.begin() + 1, args.end()));
        }
    }
    throw Misuse("unknown command '" + args[0] + "'");
}

// A listing cut short by a full disk or a closed pipe must not pass for a complete one.
int finish(int status) {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        return fail("cannot write the output");
    }
    return status;
}

}  // namespace

}  // namespace rodevirevi_tool

int main(int argc, char **argv) {
    using namespace rodevirevi_tool;
    try {
        return finish(dispatch(Args(argv + 1, argv + argc)));
    } catch (const Misuse &misuse) {
        // As in fail(): stderr is the last place a message can go.
        fprintf(stderr, "rodevirevi: %s\n", misuse.what());  // NOLINT(cert-err33-c)
        print_usage(stderr);
        return kExitMisuse;
    } catch (const std::exception &error) {
        return fail(error.what());
    }
}
