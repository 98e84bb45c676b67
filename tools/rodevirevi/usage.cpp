/*
 * Builds the help text and prints it to the stream the caller picks. The names and numeric limits
 * in it come from the value table and the shared constants at run time, so a row added to that
 * table shows up in the help without an edit here. The command lines themselves are literal text
 * and have to be kept in step by hand.
 */
#include "usage.h"

#include <string>

#include "count.h"
#include "values.h"

namespace rodevirevi_tool {

namespace {

std::string value_names() {
    std::string names;
    for (const Value &value : identity_values()) {
        // The separator goes before a name and is skipped while the string is empty, so product
        // and variant give "product variant" with no space at either end.
        names += names.empty() ? "" : " ";
        names += value.name;
    }
    return names;
}

}  // namespace

// The arguments after the format fill its conversions strictly in order: default capacity, names,
// largest N, largest capacity. Moving a line that holds a %u or %s means moving its argument too.
// The string from value_names() is a temporary that lives until fprintf returns, so its c_str()
// stays valid throughout the call.
void print_usage(FILE *stream) {
    // A failed write to stdout stays in the stream's error flag, which main checks before it
    // exits; help that cannot reach stderr has nowhere else to go.
    // NOLINTNEXTLINE(cert-err33-c)
    fprintf(stream,
            "usage: rodevirevi                       show every identity value\n"
            "       rodevirevi --json                every value as one JSON object\n"
            "       rodevirevi get NAME              print one value\n"
            "       rodevirevi check                 validate the identity records and boot "
            "properties\n"
            "       rodevirevi check --integration   and also the store's owners, modes and "
            "labels,\n"
            "                                        and the source of the boot information\n"
            "       rodevirevi prop KEY              print a property's text\n"
            "       rodevirevi prop --hex N KEY      print the N bytes a property's hex digits "
            "spell\n"
            "       rodevirevi read PATH [CAPACITY]  print a file's bytes as hex (capacity %u if "
            "not given)\n"
            "       rodevirevi write PATH HEX        write the bytes HEX spells over the start of "
            "PATH\n"
            "       rodevirevi rand N                print N random bytes from the secure service\n"
            "       rodevirevi --version             print the version\n"
            "       rodevirevi --help                show this help\n"
            "\n"
            "NAME: %s\n"
            "N: 1 to %u; CAPACITY: 1 to %u\n"
            "Exit status: 0 done, 1 a value, file or check failed, 2 wrong usage.\n",
            kDefaultReadCapacity, value_names().c_str(), kMaxByteCount, kMaxReadCapacity);
}

}  // namespace rodevirevi_tool
