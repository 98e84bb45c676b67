#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "display.h"
#include "fill_mark.h"
#include "status.h"
#include "values.h"

namespace rodevirevi_tool {

namespace {

int name_width() {
    size_t width = 0;
    for (const Value &value : identity_values()) {
        width = std::max(width, strlen(value.name));
    }
    return static_cast<int>(width);
}

// A value that cannot be read names why in parentheses, where its text would be; one that holds
// only the library's fill still shows it, marked, so that zeros are not taken for the device's.
std::string line_text(const Value &value, const Reading &reading) {
    if (reading.status != 0) {
        return "(" + describe_status(reading.status) + ")";
    }
    std::string text = display_form(value.form, reading.bytes);
    const std::string mark = fill_mark(value);
    if (mark.empty()) {
        return text;
    }
    return text.empty() ? "(" + mark + ")" : text + " (" + mark + ")";
}

// An empty value leaves the name alone on its line, with no padding trailing it.
void print_line(const char *name, int width, const std::string &text) {
    if (text.empty()) {
        printf("%s\n", name);
    } else {
        printf("%-*s  %s\n", width, name, text.c_str());
    }
}

}  // namespace

int list_command(const Args &args) {
    expect_arg_count(args, 0, 0);
    const int width = name_width();
    int status = kExitOk;
    for (const Value &value : identity_values()) {
        const Reading reading = value.read();
        if (reading.status != 0) {
            status = kExitFailed;
        }
        print_line(value.name, width, line_text(value, reading));
    }
    return status;
}

}  // namespace rodevirevi_tool
