// The conventions every command follows: its arguments, its exit status, and how it refuses
// being called wrongly before it reads or writes anything.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace rodevirevi_tool {

using Args = std::vector<std::string>;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitMisuse = 2;

// Thrown while arguments are parsed; main() answers it with the message and a pointer to --help.
class Misuse : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

void expect_arg_count(const Args &args, size_t min, size_t max);

// Reports a failure on stderr and gives the exit status that goes with it.
int fail(const std::string &message);

}  // namespace rodevirevi_tool
