#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace rodevirevi_test {

// A fresh folder under $TMPDIR (or /tmp) that lives as long as the test and takes everything in
// it along when it goes.
class TempDir {
  public:
#if defined(__ANDROID__)
    static constexpr const char *kDefaultTmp = "/data/local/tmp";
#else
    static constexpr const char *kDefaultTmp = "/tmp";
#endif

    TempDir() {
        const char *tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : kDefaultTmp) +
                            "/rodevirevi-test.XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) {
            ADD_FAILURE() << templ << ": " << strerror(errno);
            return;
        }
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const {
        return path_;
    }

  private:
    std::string path_;
};

}  // namespace rodevirevi_test
