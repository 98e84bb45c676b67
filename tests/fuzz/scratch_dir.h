#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace rodevirevi_fuzz {

inline std::string make_scratch_dir() {
    const char *tmp = getenv("TMPDIR");
    std::string templ =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rodevirevi-fuzz.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        perror(templ.c_str());
        abort();
    }
    return templ;
}

// This process's own folder under $TMPDIR (or /tmp), made on first use and removed when the
// fuzzer exits, so that parallel runs never share a file.
inline const std::string &scratch_dir() {
    static const std::string path = make_scratch_dir();
    // Registered after the name's destructor, so that it runs while the name still exists.
    static const int removal = atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_dir(), ignored);
    });
    (void)removal;
    return path;
}

}  // namespace rodevirevi_fuzz
