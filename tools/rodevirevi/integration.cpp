#include "integration.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "integration_rules.h"
#include "records.h"
#include "status.h"
#include "values.h"

namespace rodevirevi_tool {

namespace {

constexpr char kStore[] = "/nvram";
constexpr char kLabelAttribute[] = "security.selinux";
constexpr char kCmdline[] = "/proc/cmdline";
// Where init looks unless the command line names another folder.
constexpr char kDtDir[] = "/proc/device-tree/firmware/android";
constexpr char kBootPrefix[] = "ro.boot.";

struct StorePath {
    std::string path;
    bool record;
};

std::vector<StorePath> store_paths() {
    std::vector<StorePath> paths = {{kStore, false}};
    for (const Record &record : identity_records()) {
        const std::string path = record.path;
        const std::string folder = path.substr(0, path.rfind('/'));
        const bool known =
            std::any_of(paths.begin(), paths.end(),
                        [&folder](const StorePath &seen) { return seen.path == folder; });
        if (!known) {
            paths.push_back({folder, false});
        }
    }
    for (const Record &record : identity_records()) {
        paths.push_back({record.path, true});
    }
    return paths;
}

// 0 with the context, or the negative errno; -ENODATA where the path has no label.
int read_label(const std::string &path, std::string *context) {
    char text[256] = {};
    const ssize_t size = lgetxattr(path.c_str(), kLabelAttribute, text, sizeof text);
    if (size < 0) {
        return -errno;
    }
    context->assign(text, strnlen(text, static_cast<size_t>(size)));
    return 0;
}

bool unlabelled(int status) {
    return status == -ENODATA || status == -ENOTSUP;
}

Faults labelling_faults(int status, const std::string &context) {
    if (status == 0) {
        return label_faults(context);
    }
    if (unlabelled(status)) {
        return {"no SELinux label"};
    }
    return {"label: " + describe_status(status)};
}

struct Label {
    int status;
    std::string context;
};

Label label_of(const StorePath &path) {
    Label label;
    label.status = read_label(path.path, &label.context);
    return label;
}

// `label` is null where the file system keeps no labels.
Faults path_faults(const StorePath &path, const Label *label) {
    struct stat status = {};
    if (lstat(path.path.c_str(), &status) != 0) {
        const int error = -errno;
        return path.record && error == -ENOENT ? Faults{} : Faults{describe_status(error)};
    }
    Faults faults = path.record ? record_file_faults(status) : folder_faults(status);
    if (label != nullptr) {
        const Faults more = labelling_faults(label->status, label->context);
        faults.insert(faults.end(), more.begin(), more.end());
    }
    return faults;
}

void add(std::vector<Finding> *findings, const std::string &path, const Faults &faults) {
    if (!faults.empty()) {
        findings->push_back({path, faults});
    }
}

// Proc reports a size of 0, so the file is read to its end rather than by its size.
int read_text(const char *path, std::string *text) {
    FILE *file = fopen(path, "re");
    if (file == nullptr) {
        return -errno;
    }
    char chunk[512];
    size_t count = 0;
    while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) {
        text->append(chunk, count);
    }
    const int status = ferror(file) != 0 ? -EIO : 0;
    fclose(file);  // NOLINT(cert-err33-c): read-only, nothing is lost if closing fails
    return status;
}

// init reads each file of the folder named X as the property ro.boot.X.
std::string dt_file(const std::string &property) {
    return std::string(kDtDir) + "/" + property.substr(strlen(kBootPrefix));
}

Faults dt_file_faults(const std::string &property) {
    struct stat status = {};
    if (stat(dt_file(property).c_str(), &status) == 0) {
        return {};
    }
    const int error = -errno;
    if (error != -ENOENT) {
        return {describe_status(error)};
    }
    return {"not present, so init cannot set " + property + " from the device tree"};
}

}  // namespace

// A file system without SELinux keeps no label at all; one that keeps them labels every path, so
// a single label shows that every path must have one.
std::vector<Finding> store_findings() {
    const std::vector<StorePath> paths = store_paths();
    std::vector<Label> labels(paths.size());
    std::transform(paths.begin(), paths.end(), labels.begin(), label_of);
    const bool labels_kept = std::any_of(labels.begin(), labels.end(),
                                         [](const Label &label) { return label.status == 0; });
    std::vector<Finding> findings;
    for (size_t i = 0; i < paths.size(); ++i) {
        add(&findings, paths[i].path, path_faults(paths[i], labels_kept ? &labels[i] : nullptr));
    }
    return findings;
}

std::vector<Finding> boot_source_findings() {
    std::vector<Finding> findings;
    std::string cmdline;
    const int status = read_text(kCmdline, &cmdline);
    add(&findings, kCmdline,
        status != 0 ? Faults{describe_status(status)} : cmdline_faults(cmdline));
    struct stat folder = {};
    if (stat(kDtDir, &folder) != 0) {
        add(&findings, kDtDir, {describe_status(-errno)});
        return findings;
    }
    for (const Value &value : identity_values()) {
        const std::string property = value.property == nullptr ? "" : value.property;
        if (property.rfind(kBootPrefix, 0) == 0) {
            add(&findings, dt_file(property), dt_file_faults(property));
        }
    }
    return findings;
}

}  // namespace rodevirevi_tool
