/*
 * Declares the help printer, whose caller picks the output stream.
 */
#pragma once

#include <cstdio>

namespace rodevirevi_tool {

void print_usage(FILE *stream);

}  // namespace rodevirevi_tool
