#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "display.h"
#include "status.h"
#include "values.h"

namespace rodevirevi_tool {

namespace {

// Keeps the listing's order, so that the object reads like the plain output.
using Json = nlohmann::ordered_json;

Json value_object(const Value &value, const Reading &reading) {
    Json object;
    if (reading.status == 0) {
        object["hex"] = to_hex(reading.bytes);
        object["value"] = display_form(value.form, reading.bytes);
    } else {
        object["hex"] = nullptr;
        object["value"] = nullptr;
        object["error"] = describe_status(reading.status);
    }
    object["status"] = reading.status;
    return object;
}

}  // namespace

int json_command(const Args &args) {
    expect_arg_count(args, 0, 0);
    Json values = Json::object();
    int status = kExitOk;
    for (const Value &value : identity_values()) {
        const Reading reading = value.read();
        if (reading.status != 0) {
            status = kExitFailed;
        }
        values[value.name] = value_object(value, reading);
    }
    // Property text is not promised to be UTF-8; a stray byte must not lose the whole object.
    const std::string text = values.dump(2, ' ', false, Json::error_handler_t::replace);
    printf("%s\n", text.c_str());
    return status;
}

}  // namespace rodevirevi_tool
