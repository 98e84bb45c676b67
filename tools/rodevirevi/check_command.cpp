#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include "check_rules.h"
#include "commands.h"
#include "integration.h"
#include "property_room.h"
#include "records.h"
#include "rodevirevi.h"
#include "status.h"

namespace rodevirevi_tool {

namespace {

void report(const char *name, const Faults &faults, size_t *found) {
    for (const std::string &fault : faults) {
        printf("%s: %s\n", name, fault.c_str());
    }
    *found += faults.size();
}

Faults text_faults(int (*get)(char *, uint32_t)) {
    char text[kPropertyRoom] = {};
    const int status = get(text, sizeof text);
    return status != 0 ? Faults{describe_status(status)} : required_text_faults(text);
}

Faults proc_id_property_faults() {
    char text[kPropertyRoom] = {};
    const int status = get_device_property("ro.boot.binfo.processor_id", text, kPropertyRoom);
    return status != 0 ? Faults{describe_status(status)} : proc_id_faults(text);
}

// Read by path, not through the readers: they zero-fill a short record, so only the count read
// here shows it. The byte of room to spare lets a long record be counted rather than refused.
// `content` gets the bytes of a record of its exact size, and stays empty otherwise.
Faults record_faults(const Record &record, Bytes *content) {
    Bytes bytes(record.size + 1);
    uint32_t count = record.size + 1;
    const int status = read_file(record.path, bytes.data(), &count);
    const std::string expected = std::to_string(record.size) + " bytes";
    if (status == -EFBIG || (status == 0 && count > record.size)) {
        return {"too large (over " + expected + ")"};
    }
    if (status != 0) {
        return {describe_status(status)};
    }
    if (count < record.size) {
        return {"short (" + std::to_string(count) + " of " + expected + ")"};
    }
    bytes.resize(record.size);
    *content = bytes;
    return record.content_faults(bytes);
}

// Each record's faults, then its repeat of the one it must differ from, where both were read.
void report_records(size_t *found) {
    std::map<std::string, Bytes> contents;
    for (const Record &record : identity_records()) {
        Bytes &content = contents[record.name];
        Faults faults = record_faults(record, &content);
        if (record.differs_from != nullptr && !content.empty()) {
            const Bytes &other = contents[record.differs_from];
            const Faults repeat = repeat_faults(content, other, record.differs_from);
            faults.insert(faults.end(), repeat.begin(), repeat.end());
        }
        report(record.name, faults, found);
    }
}

void report_findings(const std::vector<Finding> &findings, size_t *found) {
    for (const Finding &finding : findings) {
        report(finding.path.c_str(), finding.faults, found);
    }
}

// --integration adds the device's own part; without it, check judges only the values.
bool wants_integration(const Args &args) {
    if (!args.empty() && args[0] == "--integration") {
        expect_arg_count(Args(args.begin() + 1, args.end()), 0, 0);
        return true;
    }
    if (!args.empty() && args[0].rfind('-', 0) == 0) {
        throw Misuse("unknown option '" + args[0] + "'");
    }
    expect_arg_count(args, 0, 0);
    return false;
}

}  // namespace

int check_command(const Args &args) {
    const bool integration = wants_integration(args);
    size_t found = 0;
    report("product", text_faults(get_product), &found);
    report("variant", text_faults(get_variant), &found);
    report("proc-id", proc_id_property_faults(), &found);
    report_records(&found);
    if (integration) {
        report_findings(store_findings(), &found);
        report_findings(boot_source_findings(), &found);
    }
    if (found != 0) {
        return kExitFailed;
    }
    printf(integration
               ? "ok: identity records, boot properties and the device's integration are sound\n"
               : "ok: identity records and boot properties are sound\n");
    return kExitOk;
}

}  // namespace rodevirevi_tool
