#pragma once

#include <string>

namespace rodevirevi_tool {

// Why PATH could not be written, as far as the file system shows it now; empty when it shows
// nothing in the way. write_file only reports that a write failed, so this asks afterwards.
std::string write_failure_reason(const std::string &path);

}  // namespace rodevirevi_tool
