// A host stand-in for the property service: a table in memory, filled once from the file that
// RODEVIREVI_PROPERTY_FILE names (build.prop syntax), then read under a shared lock.
#include "cutils/properties.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

constexpr size_t kMaxValueLength = PROPERTY_VALUE_MAX - 1;

class PropertyTable {
  public:
    PropertyTable() {
        const char *path = getenv("RODEVIREVI_PROPERTY_FILE");
        if (path != nullptr && *path != '\0') {
            load(path);
        }
    }

    std::string get(const std::string &key) const {
        std::shared_lock lock(mutex_);
        const auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }

    void set(const std::string &key, const std::string &value) {
        std::unique_lock lock(mutex_);
        values_[key] = value;
    }

  private:
    void load(const char *path) {
        std::ifstream file(path);
        if (!file) {
            fprintf(stderr, "libcutils stand-in: cannot read property file %s\n", path);
            return;
        }
        std::string line;
        while (std::getline(file, line)) {
            add_line(line);
        }
    }

    // Follows the platform's loader: blank lines and '#' comments are skipped, the key is trimmed,
    // leading blanks of the value are dropped, and a value too long to store is refused.
    void add_line(const std::string &line) {
        static constexpr const char *kBlank = " \t\r";
        const size_t start = line.find_first_not_of(kBlank);
        if (start == std::string::npos || line[start] == '#') {
            return;
        }
        const size_t equals = line.find('=', start);
        if (equals == std::string::npos || equals == start) {
            return;
        }
        const size_t key_end = line.find_last_not_of(kBlank, equals - 1);
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (!value.empty() && value.back() == '\r') {
            value.pop_back();
        }
        if (value.size() <= kMaxValueLength) {
            values_[line.substr(start, key_end - start + 1)] = value;
        }
    }

    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::string> values_;
};

PropertyTable &table() {
    static PropertyTable instance;
    return instance;
}

}  // namespace

extern "C" int property_get(const char *key, char *value, const char *default_value) {
    std::string found = table().get(key);
    if (found.empty() && default_value != nullptr) {
        found.assign(default_value, strnlen(default_value, kMaxValueLength));
    }
    memcpy(value, found.c_str(), found.size() + 1);
    return static_cast<int>(found.size());
}

extern "C" int property_set(const char *key, const char *value) {
    if (key == nullptr || *key == '\0' || value == nullptr || strlen(value) > kMaxValueLength) {
        return -1;
    }
    table().set(key, value);
    return 0;
}
