#pragma once

#include <string>

namespace rodevirevi_tool {

// Words for a library status, in the terms of the identity values rather than of system calls.
std::string describe_status(int status);
// The C library's words for a negative errno from a system call, in the tool's lower case.
std::string describe_errno(int error);

}  // namespace rodevirevi_tool
