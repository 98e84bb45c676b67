// Each command takes the arguments that follow its name and returns the exit status.
#pragma once

#include "cli.h"

namespace rodevirevi_tool {

int list_command(const Args &args);
int json_command(const Args &args);
int get_command(const Args &args);
int check_command(const Args &args);
int prop_command(const Args &args);
int read_command(const Args &args);
int write_command(const Args &args);
int rand_command(const Args &args);
int version_command(const Args &args);

}  // namespace rodevirevi_tool
