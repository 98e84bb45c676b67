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
// Far more than a store's label needs, type and level together.
constexpr size_t kLabelRoom = 256;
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

// 0 with the context, or the negative errno; -ENODATA where the path has no label, -ENOTSUP where
// its file system keeps no extended attributes, -ERANGE where the label does not fit.
int read_label(const std::string &path, std::string *context) {
    char text[kLabelRoom] = {};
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
    if (status == -ERANGE) {
        return {"label too large (over " + std::to_string(kLabelRoom) + " bytes)"};
    }
    return {"label: " + describe_errno(status)};
}

// What one path of the store shows: lstat's answer and, for a path that is there, its label.
struct Seen {
    int error;
    struct stat status;
    int label_status;
    std::string context;
};

Seen look_at(const StorePath &path) {
    Seen seen = {};
    if (lstat(path.path.c_str(), &seen.status) != 0) {
        seen.error = -errno;
        return seen;
    }
    seen.label_status = read_label(path.path, &seen.context);
    return seen;
}

// A path that is not there has no label to tell of the store, whatever reading it answers.
bool label_shown(const Seen &seen) {
    return seen.error == 0 && !unlabelled(seen.label_status);
}

Faults path_faults(const StorePath &path, const Seen &seen, bool labels_kept) {
    if (seen.error != 0) {
        return path.record && seen.error == -ENOENT ? Faults{}
                                                    : Faults{describe_status(seen.error)};
    }
    Faults faults = path.record ? record_file_faults(seen.status) : folder_faults(seen.status);
    if (labels_kept) {
        const Faults more = labelling_faults(seen.label_status, seen.context);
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

std::string dt_path(const std::string &name) {
    return std::string(kDtDir) + "/" + name;
}

// init reads each file of the folder named X as the property ro.boot.X.
std::string dt_file(const std::string &property) {
    return dt_path(property.substr(strlen(kBootPrefix)));
}

// A file of the folder that init reads whole: `content_faults` judges what it holds, once it is a
// regular file; `unused` says what init does without it. init opens `compatible` by its name,
// following a link, but takes the values from the folder's listing, which passes over one.
template <typename ContentFaults>
Faults dt_entry_faults(const std::string &path, bool follow_link, const std::string &unused,
                       ContentFaults content_faults) {
    struct stat status = {};
    if ((follow_link ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
        const int error = -errno;
        return {describe_status(error) + (error == -ENOENT ? unused : "")};
    }
    if (!S_ISREG(status.st_mode)) {
        return {"not a regular file" + unused};
    }
    std::string content;
    const int read = read_text(path.c_str(), &content);
    return read != 0 ? Faults{describe_status(read)} : content_faults(content);
}

// Without it, init reads nothing of the folder at all.
Faults compatible_file_faults(const std::string &path) {
    return dt_entry_faults(path, true, ", so init reads no boot information from the device tree",
                           compatible_faults);
}

Faults dt_file_faults(const std::string &property) {
    return dt_entry_faults(dt_file(property), false,
                           ", so init cannot set " + property + " from the device tree",
                           [&property](const std::string &content) {
                               return dt_value_faults(content, property.c_str());
                           });
}

}  // namespace

// A file system without SELinux keeps no label at all, and one that keeps them labels every path.
// Only the answers that no label is kept say which the store is on: a single label, or any other
// failure to read one, shows that every path must have one.
std::vector<Finding> store_findings() {
    const std::vector<StorePath> paths = store_paths();
    std::vector<Seen> seen(paths.size());
    std::transform(paths.begin(), paths.end(), seen.begin(), look_at);
    const bool labels_kept = std::any_of(seen.begin(), seen.end(), label_shown);
    std::vector<Finding> findings;
    for (size_t i = 0; i < paths.size(); ++i) {
        add(&findings, paths[i].path, path_faults(paths[i], seen[i], labels_kept));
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
    const std::string compatible = dt_path("compatible");
    add(&findings, compatible, compatible_file_faults(compatible));
    for (const Value &value : identity_values()) {
        const std::string property = value.property == nullptr ? "" : value.property;
        if (property.rfind(kBootPrefix, 0) == 0) {
            add(&findings, dt_file(property), dt_file_faults(property));
        }
    }
    return findings;
}

}  // namespace rodevirevi_tool
