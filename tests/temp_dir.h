#pragma once

#include <ftw.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rodevirevi_test {

#if defined(__ANDROID__)
constexpr char kDefaultTmp[] = "/data/local/tmp";
#else
constexpr char kDefaultTmp[] = "/tmp";
#endif

// A fresh folder under $TMPDIR (or /tmp) that lives as long as the test and takes everything in
// it along when it goes.
class TempDir {
  public:
    TempDir() {
        const char *tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : kDefaultTmp) +
                            "/rodevirevi-test.XXXXXX";
        if (mkdtemp(&templ[0]) == nullptr) {
            ADD_FAILURE() << templ << ": " << strerror(errno);
            return;
        }
        path_ = templ;
    }
    ~TempDir() {
        // Depth first, so that each folder is empty when its turn comes; links are removed, not
        // followed.
        if (!path_.empty()) {
            nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const {
        return path_;
    }

  private:
    static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
        remove(path);
        return 0;
    }

    std::string path_;
};

}  // namespace rodevirevi_test
