/*
 * Looks one value up by name, reads it once and prints it in that value's own display form.
 */
#include <cstdio>

#include "commands.h"
#include "display.h"
#include "status.h"
#include "values.h"

namespace rodevirevi_tool {

int get_command(const Args &args) {
    expect_arg_count(args, 1, 1);
    const Value *value = find_value(args[0]);
    // A wrong name is misuse, thrown to main; a failed reading is reported through fail().
    if (value == nullptr) {
        throw Misuse("unknown name '" + args[0] + "'");
    }
    const Reading reading = value->read();
    if (reading.status != 0) {
        return fail(std::string(value->name) + ": " + describe_status(reading.status));
    }
    printf("%s\n", display_form(value->form, reading.bytes).c_str());
    return kExitOk;
}

}  // namespace rodevirevi_tool
