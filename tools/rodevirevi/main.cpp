#include <cstdio>
#include <exception>
#include <string>

#include "cli.h"
#include "commands.h"
#include "usage.h"

namespace rodevirevi_tool {

namespace {

std::string arguments(size_t count) {
    return count == 1 ? "1 argument" : std::to_string(count) + " arguments";
}

std::string wanted_arguments(size_t min, size_t max) {
    if (max == 0) {
        return "no arguments";
    }
    if (min == max) {
        return arguments(max);
    }
    return std::to_string(min) + (max == min + 1 ? " or " : " to ") + arguments(max);
}

}  // namespace

void expect_arg_count(const Args &args, size_t min, size_t max) {
    if (args.size() < min || args.size() > max) {
        throw Misuse("wants " + wanted_arguments(min, max) + ", got " +
                     std::to_string(args.size()));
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
    {"--json", json_command}, {"get", get_command},           {"check", check_command},
    {"prop", prop_command},   {"read", read_command},         {"write", write_command},
    {"rand", rand_command},   {"--version", version_command},
};

// A refusal names the command it refuses, so that one line says what was wrong.
int run_command(const Command &command, const Args &args) {
    try {
        return command.run(args);
    } catch (const Misuse &misuse) {
        throw Misuse(std::string(command.name) + ": " + misuse.what());
    }
}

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
            return run_command(command, Args(args.begin() + 1, args.end()));
        }
    }
    const char *kind = args[0].rfind('-', 0) == 0 ? "option" : "command";
    throw Misuse("unknown " + std::string(kind) + " '" + args[0] + "'");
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
        // As in fail(): stderr is the last place a message can go. The usage itself would bury
        // the one line that says what was wrong.
        // NOLINTNEXTLINE(cert-err33-c)
        fprintf(stderr, "rodevirevi: %s\nTry 'rodevirevi --help'.\n", misuse.what());
        return kExitMisuse;
    } catch (const std::exception &error) {
        return fail(error.what());
    }
}
