// write_file() over an existing record against the four system calls that any writer of a record
// makes: open, write, fchmod and close of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "rodevirevi.h"

namespace {

constexpr uint8_t kRecord[15] = {'3', '5', '0', '0', '0', '0', '0', '0',
                                 '0', '0', '0', '0', '0', '0', '1'};

// A regular file of the host's temporary folder, which the device root shares, made for one
// benchmark and removed after it.
class ScratchRecord {
  public:
    ScratchRecord() {
        const char *tmp = getenv("TMPDIR");
        path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                "/rodevirevi-bench-record.XXXXXX";
        const int fd = mkstemp(&path_[0]);
        if (fd < 0) {
            path_.clear();
            return;
        }
        close(fd);
    }
    ~ScratchRecord() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    ScratchRecord(const ScratchRecord &) = delete;
    ScratchRecord &operator=(const ScratchRecord &) = delete;

    const char *path() const {
        return path_.empty() ? nullptr : path_.c_str();
    }

  private:
    std::string path_;
};

// What a writer cannot do without, opened as the library opens a record once it waits no more.
bool write_floor(const char *path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        return false;
    }
    const bool whole = write(fd, kRecord, sizeof kRecord) == static_cast<ssize_t>(sizeof kRecord);
    fchmod(fd, 0644);
    close(fd);
    return whole;
}

void BM_write_file(benchmark::State &state) {
    const ScratchRecord record;
    if (record.path() == nullptr ||
        write_file(record.path(), kRecord, sizeof kRecord) != static_cast<int>(sizeof kRecord)) {
        state.SkipWithError("cannot write a file in the temporary folder");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_file(record.path(), kRecord, sizeof kRecord));
    }
}
BENCHMARK(BM_write_file);

void BM_write_file_floor(benchmark::State &state) {
    const ScratchRecord record;
    if (record.path() == nullptr || !write_floor(record.path())) {
        state.SkipWithError("cannot write a file in the temporary folder");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_floor(record.path()));
    }
}
BENCHMARK(BM_write_file_floor);

}  // namespace
