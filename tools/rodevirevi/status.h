#pragma once

#include <string>

namespace rodevirevi_tool {

// Words for a library status, in the terms of the identity values rather than of system calls.
std::string describe_status(int status);

}  // namespace rodevirevi_tool
