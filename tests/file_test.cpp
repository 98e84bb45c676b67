// read_file() and write_file() on real files in a private temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "rodevirevi.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

// Rigs the status query below for the descriptor of one path: to fail, as when a file system
// cannot describe a file that it let the library open, or to claim more bytes than the file holds,
// as for a file cut short after the query. Each hit notes whether the descriptor is close-on-exec.
struct StatRigging {
    const char *path = nullptr;
    int error = 0;  // when not 0, the query fails with it
    off_t extra_size = 0;
    int hits = 0;
    bool close_on_exec = false;
    int closes = -1;  // when not -1, a descriptor closed at the query, as a peer that goes away
};

StatRigging stat_rigging;

bool names_file(int fd, const char *path) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) {
        return false;
    }
    target[n] = '\0';
    return strcmp(target, path) == 0;
}

}  // namespace

// Takes the place of the C library's descriptor status query for the library too (the program
// exports it); with _FILE_OFFSET_BITS=64 both the library and this file call fstat64.
extern "C" int fstat64(int fd, struct stat64 *buf) noexcept {
    if (stat_rigging.path == nullptr || !names_file(fd, stat_rigging.path)) {
        return fstatat64(fd, "", buf, AT_EMPTY_PATH);
    }
    stat_rigging.hits++;
    const int fd_flags = fcntl(fd, F_GETFD);
    stat_rigging.close_on_exec = fd_flags >= 0 && (fd_flags & FD_CLOEXEC) != 0;
    if (stat_rigging.closes >= 0) {
        close(stat_rigging.closes);
        stat_rigging.closes = -1;
    }
    if (stat_rigging.error != 0) {
        errno = stat_rigging.error;
        return -1;
    }
    const int status = fstatat64(fd, "", buf, AT_EMPTY_PATH);
    buf->st_size += stat_rigging.extra_size;
    return status;
}

namespace {

// Watches write_file's descriptor at the one moment it is sure to be open: when the library forces
// the file's mode.
struct ModeWatch {
    const char *path = nullptr;
    int hits = 0;
    bool close_on_exec = false;
};

ModeWatch mode_watch;

}  // namespace

// Takes the place of the C library's fchmod for the library too (the program exports it); the
// mode is still set, straight through the kernel.
extern "C" int fchmod(int fd, mode_t mode) noexcept {
    if (mode_watch.path != nullptr && names_file(fd, mode_watch.path)) {
        mode_watch.hits++;
        const int fd_flags = fcntl(fd, F_GETFD);
        mode_watch.close_on_exec = fd_flags >= 0 && (fd_flags & FD_CLOEXEC) != 0;
    }
    return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

#if defined(__BIONIC__)
// Bionic's own struct stat has 64-bit sizes, so there the library calls fstat itself.
extern "C" int fstat(int fd, struct stat *buf) noexcept {
    return fstat64(fd, reinterpret_cast<struct stat64 *>(buf));
}
#endif

namespace {

using rodevirevi_test::kMarker;
using rodevirevi_test::marked;
using rodevirevi_test::open_descriptors;

using Bytes = std::vector<uint8_t>;

// How many more descriptors are open now than when `before` were.
int descriptors_since(size_t before) {
    return static_cast<int>(open_descriptors()) - static_cast<int>(before);
}

Bytes pattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>('a' + i % 26);
    }
    return bytes;
}

// `buf` holds the first `delivered` bytes of `bytes`, and past them the marker that was there
// before the call.
template <size_t N>
void expect_delivered_then_marked(const Bytes &bytes, size_t delivered,
                                  const std::array<uint8_t, N> &buf) {
    const auto end = static_cast<std::ptrdiff_t>(delivered);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + end), Bytes(buf.begin(), buf.begin() + end));
    for (size_t i = delivered; i < N; ++i) {
        EXPECT_EQ(kMarker, buf[i]) << "byte " << i;
    }
}

bool exists(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

bool is_directory(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How a forked child ended.
struct ChildEnd {
    bool reported;   // it sent its report whole
    bool timed_out;  // it had not ended by the deadline, and was killed
    int status;      // as waitpid() gives it
};

// Runs `body` in a forked child, so that what it changes about the process (its user, limits or
// signal dispositions) dies with it, and stores its report. With a deadline, a child that has not
// ended by then is killed, so that a call that hangs fails its case instead of the whole run.
template <typename T>
ChildEnd run_in_child(const std::function<T()> &body, T *report, unsigned deadline_seconds = 0) {
    // The report crosses the pipe byte for byte, so padding would send uninitialised bytes. (The
    // trait is the compiler's own, which clang has from its release 6.)
#if !defined(__clang__) || __clang_major__ >= 6
    static_assert(__has_unique_object_representations(T), "a report must have no padding");
#endif
    ChildEnd end = {false, false, 0};
    int fds[2];
    if (pipe(fds) != 0) {
        return end;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const T made = body();
        const bool sent = write(fds[1], &made, sizeof made) == sizeof made;
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return end;
    }
    if (deadline_seconds != 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(deadline_seconds);
        while (waitpid(pid, &end.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                end.timed_out = true;
                kill(pid, SIGKILL);
                waitpid(pid, &end.status, 0);
                break;
            }
            usleep(10000);
        }
    }
    // The report, if any, waits in the pipe; a child that never sent one closed its end by now.
    end.reported = !end.timed_out && read(fds[0], report, sizeof *report) == sizeof *report;
    close(fds[0]);
    if (deadline_seconds == 0) {
        waitpid(pid, &end.status, 0);
    }
    return end;
}

// The same, for a child that must end by returning: false when it ended without reporting.
template <typename T>
bool in_child(const std::function<T()> &body, T *report) {
    const ChildEnd end = run_in_child(body, report);
    return end.reported && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
}

class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : old_(umask(mask)) {}
    ~UmaskScope() {
        umask(old_);
    }

  private:
    mode_t old_;
};

class FileTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        // Traversable by anyone, so that a refused read is decided by the file's own mode.
        ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
    }

    void TearDown() override {
        stat_rigging = StatRigging{};
        mode_watch = ModeWatch{};
    }

    std::string path(const char *name) const {
        return dir_ + "/" + name;
    }

    std::string put(const char *name, const Bytes &bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << p;
        return p;
    }

    static Bytes contents(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static mode_t mode_of(const std::string &p) {
        struct stat st;
        EXPECT_EQ(0, stat(p.c_str(), &st)) << p;
        return st.st_mode & 07777;
    }

    bool dir_is_empty() const {
        DIR *listing = opendir(dir_.c_str());
        EXPECT_NE(nullptr, listing) << dir_;
        bool empty = true;
        while (const dirent *entry = listing == nullptr ? nullptr : readdir(listing)) {
            empty = empty && (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0);
        }
        if (listing != nullptr) {
            closedir(listing);
        }
        return empty;
    }

    rodevirevi_test::TempDir temp_dir_;
    const std::string &dir_ = temp_dir_.path();
};

struct CapacityCase {
    const char *name;
    size_t file_size;
    uint32_t capacity;
    int status;
    uint32_t count_after;
};

void PrintTo(const CapacityCase &c, std::ostream *os) {
    *os << c.name;
}

class ReadFileCapacity : public FileTest, public testing::WithParamInterface<CapacityCase> {};

TEST_P(ReadFileCapacity, ReadsOnlyWhatFits) {
    const CapacityCase &c = GetParam();
    const Bytes bytes = pattern(c.file_size);
    const std::string p = put("file", bytes);
    auto buf = marked<17>();
    uint32_t count = c.capacity;
    const size_t fds = open_descriptors();

    ASSERT_EQ(c.status, read_file(p.c_str(), buf.data(), &count));
    EXPECT_EQ(c.count_after, count);
    EXPECT_EQ(fds, open_descriptors());
    expect_delivered_then_marked(bytes, c.status == 0 ? c.file_size : 0, buf);
}

const CapacityCase kCapacityCases[] = {
    {"Exact", 6, 6, 0, 6},
    {"Roomy", 6, 16, 0, 6},
    {"OneShort", 6, 5, -EFBIG, 5},
    {"NoRoom", 6, 0, -EFBIG, 0},
    {"Empty", 0, 6, 0, 0},
    {"EmptyNoRoom", 0, 0, 0, 0},
    {"RoomForOne", 6, 1, -EFBIG, 1},
    {"OnePast", 6, 7, 0, 6},
    {"IntMax", 6, INT_MAX, 0, 6},
    {"IntMinBits", 6, 0x80000000u, 0, 6},
    {"Uint32Max", 6, UINT32_MAX, 0, 6},
};

INSTANTIATE_TEST_CASE_P(Cases, ReadFileCapacity, testing::ValuesIn(kCapacityCases));

struct EarlyEndCase {
    const char *name;
    size_t file_size;
    off_t missing;  // bytes the status claims beyond the file's end
};

void PrintTo(const EarlyEndCase &c, std::ostream *os) {
    *os << c.name;
}

class ReadFileEndingEarly : public FileTest, public testing::WithParamInterface<EarlyEndCase> {};

// However few bytes are missing, the read fails, the count stays, and nothing lands past what the
// file held.
TEST_P(ReadFileEndingEarly, IsAnIoError) {
    const EarlyEndCase &c = GetParam();
    const Bytes bytes = pattern(c.file_size);
    const std::string p = put("file", bytes);
    stat_rigging = StatRigging{p.c_str(), 0, c.missing};
    auto buf = marked<17>();
    uint32_t count = 16;
    const size_t fds = open_descriptors();

    EXPECT_EQ(-EIO, read_file(p.c_str(), buf.data(), &count));
    ASSERT_EQ(1, stat_rigging.hits) << "the library's status query was not intercepted";
    EXPECT_EQ(16u, count);
    EXPECT_EQ(fds, open_descriptors());
    expect_delivered_then_marked(bytes, c.file_size, buf);
}

INSTANTIATE_TEST_CASE_P(Cases, ReadFileEndingEarly,
                        testing::Values(EarlyEndCase{"OneByteMissing", 6, 1},
                                        EarlyEndCase{"HalfMissing", 6, 6},
                                        EarlyEndCase{"MostMissing", 1, 9},
                                        EarlyEndCase{"AllMissing", 0, 6}));

// A sysfs attribute's status claims a page whatever it holds: the same failure, from the kernel.
TEST_F(FileTest, ReadSysfsFileShorterThanItsStatusIsAnIoError) {
    std::string found;
    for (const char *candidate :
         {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
          "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat st;
        if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4096 &&
            contents(candidate).size() < 4096) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) {
        return rodevirevi_test::not_run("no sysfs file here whose status claims 4096 bytes");
    }
    const size_t held = contents(found).size();
    for (uint32_t capacity : {4096u, 4097u, UINT32_MAX}) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> buf(4096 + 16, kMarker);
        uint32_t count = capacity;
        const size_t fds = open_descriptors();

        EXPECT_EQ(-EIO, read_file(found.c_str(), buf.data(), &count));
        EXPECT_EQ(capacity, count);
        EXPECT_EQ(fds, open_descriptors());
        for (size_t i = held; i < buf.size(); ++i) {
            ASSERT_EQ(kMarker, buf[i]) << "byte " << i;
        }
    }
    std::vector<uint8_t> buf(4096, kMarker);
    uint32_t count = 4095;
    EXPECT_EQ(-EFBIG, read_file(found.c_str(), buf.data(), &count));
    EXPECT_EQ(std::vector<uint8_t>(4096, kMarker), buf);
}

TEST_F(FileTest, ReadHoldsTheFileCloseOnExec) {
    const std::string p = put("file", pattern(6));
    stat_rigging = StatRigging{p.c_str()};
    auto buf = marked<8>();
    uint32_t count = 8;

    ASSERT_EQ(0, read_file(p.c_str(), buf.data(), &count));
    ASSERT_EQ(1, stat_rigging.hits) << "the library's status query was not intercepted";
    EXPECT_TRUE(stat_rigging.close_on_exec);
}

TEST_F(FileTest, WriteHoldsTheFileCloseOnExec) {
    const std::string p = path("new");
    mode_watch = ModeWatch{p.c_str()};

    ASSERT_EQ(4, write_file(p.c_str(), "abcd", 4));
    ASSERT_EQ(1, mode_watch.hits) << "the library's mode change was not intercepted";
    EXPECT_TRUE(mode_watch.close_on_exec);
    EXPECT_EQ(0644u, mode_of(p));
}

TEST_F(FileTest, ReadMissingFileIsNoEntry) {
    auto buf = marked<8>();
    uint32_t count = 8;
    const size_t fds = open_descriptors();

    EXPECT_EQ(-ENOENT, read_file(path("absent").c_str(), buf.data(), &count));
    EXPECT_EQ(8u, count);
    EXPECT_EQ(marked<8>(), buf);
    EXPECT_EQ(fds, open_descriptors());
}

struct ReadReport {
    int status;
    uint32_t count;
    int descriptors_gained;
};

ReadReport read_and_report(const std::string &p) {
    auto buf = marked<8>();
    uint32_t count = 8;
    const size_t fds = open_descriptors();
    const int status = read_file(p.c_str(), buf.data(), &count);
    return ReadReport{status, count, descriptors_since(fds)};
}

TEST_F(FileTest, ReadUnreadableFileIsAccessDenied) {
    const std::string p = put("locked", pattern(6));
    ASSERT_EQ(0, chmod(p.c_str(), 0));

    ReadReport report{};
    if (geteuid() != 0) {
        report = read_and_report(p);
    } else {
        // Root reads any file, so the read is made by a child that has become nobody.
        constexpr int kCannotDrop = 1;
        const bool reported = in_child<ReadReport>(
            [&p]() {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                    return ReadReport{kCannotDrop, 0, 0};
                }
                return read_and_report(p);
            },
            &report);
        ASSERT_TRUE(reported) << "the unprivileged child did not report";
        if (report.status == kCannotDrop) {
            return rodevirevi_test::not_run("cannot become uid/gid 65534 here");
        }
    }
    EXPECT_EQ(-EACCES, report.status);
    EXPECT_EQ(8u, report.count);
    EXPECT_EQ(0, report.descriptors_gained);
}

struct NoDescriptorReport {
    int read_status;
    uint32_t count;
    int buf_untouched;  // an int, not a bool, so that the report has no padding
    int written;
};

// With the descriptor limit used up, neither call can open its file.
TEST_F(FileTest, NoDescriptorToSpareFailsReadAndWrite) {
    const std::string p = put("file", pattern(6));
    const std::string never = path("never");
    NoDescriptorReport report{};
    const bool reported = in_child<NoDescriptorReport>(
        [&]() {
            struct rlimit limit;
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 0;
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                return NoDescriptorReport{1, 0, 0, -1};
            }
            auto buf = marked<8>();
            uint32_t count = 8;
            const int status = read_file(p.c_str(), buf.data(), &count);
            return NoDescriptorReport{status, count, buf == marked<8>() ? 1 : 0,
                                      write_file(never.c_str(), "abcd", 4)};
        },
        &report);

    ASSERT_TRUE(reported);
    EXPECT_EQ(-EMFILE, report.read_status);
    EXPECT_EQ(8u, report.count);
    EXPECT_TRUE(report.buf_untouched);
    EXPECT_EQ(0, report.written);
    EXPECT_FALSE(exists(never));
}

TEST_F(FileTest, ReadFileOfFourGibibytesIsTooLargeWhateverItsLowBits) {
    const std::string p = put("sparse", pattern(6));
    const off_t size = (off_t{1} << 32) + 6;
    ASSERT_EQ(0, truncate(p.c_str(), size)) << strerror(errno);
    auto buf = marked<8>();
    uint32_t count = 6;
    const size_t fds = open_descriptors();

    EXPECT_EQ(-EFBIG, read_file(p.c_str(), buf.data(), &count));
    EXPECT_EQ(6u, count);
    EXPECT_EQ(marked<8>(), buf);
    EXPECT_EQ(fds, open_descriptors());
}

TEST_F(FileTest, ReadDirectoryIsRefusedWhateverTheCapacity) {
    // Opening a directory for reading succeeds, and its size may be anything, 0 included.
    const std::string sub = path("sub");
    ASSERT_EQ(0, mkdir(sub.c_str(), 0755));
    put("sub/entry", pattern(1));
    struct stat st;
    ASSERT_EQ(0, stat(sub.c_str(), &st));
    const auto size = static_cast<uint32_t>(st.st_size);
    for (uint32_t capacity : {0u, size, size + 1, UINT32_MAX}) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> buf(size + 1, kMarker);
        uint32_t count = capacity;
        const size_t fds = open_descriptors();

        EXPECT_EQ(-EISDIR, read_file(sub.c_str(), buf.data(), &count));
        EXPECT_EQ(capacity, count);
        EXPECT_EQ(std::vector<uint8_t>(size + 1, kMarker), buf);
        EXPECT_EQ(fds, open_descriptors());
    }
}

// A child keeps replacing the file by rename with one of two versions of different sizes, as an
// updater would; every read that succeeds must deliver one version whole.
TEST_F(FileTest, ReadUnderReplacementDeliversOneWholeVersion) {
    const Bytes long_version = pattern(15);
    const Bytes short_version = {'x', 'y', 'z'};
    const std::string p = put("record", long_version);
    const std::string staged[] = {put("long", long_version), put("short", short_version)};
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        for (unsigned i = 0;; ++i) {
            const std::string &next = staged[i % 2];
            if (link(next.c_str(), (next + ".new").c_str()) != 0 ||
                rename((next + ".new").c_str(), p.c_str()) != 0) {
                _exit(1);
            }
        }
    }

    const size_t fds = open_descriptors();
    int seen_long = 0, seen_short = 0, torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < deadline; ++i) {
        auto buf = marked<64>();
        uint32_t count = 64;
        if (read_file(p.c_str(), buf.data(), &count) != 0) {
            continue;
        }
        const Bytes got(buf.begin(), buf.begin() + count);
        seen_long += got == long_version;
        seen_short += got == short_version;
        torn += got != long_version && got != short_version;
    }
    kill(swapper, SIGKILL);
    int status = 0;
    waitpid(swapper, &status, 0);

    EXPECT_TRUE(WIFSIGNALED(status)) << "the child stopped replacing the file early";
    EXPECT_EQ(0, torn) << "of " << seen_long + seen_short + torn << " successful reads";
    EXPECT_GT(seen_long, 0);
    EXPECT_GT(seen_short, 0);
    EXPECT_EQ(fds, open_descriptors());
}

TEST_F(FileTest, ReadRejectsNullArguments) {
    const std::string p = put("file", pattern(6));
    auto buf = marked<8>();
    uint32_t count = 8;

    EXPECT_EQ(-EINVAL, read_file(nullptr, buf.data(), &count));
    EXPECT_EQ(-EINVAL, read_file(p.c_str(), nullptr, &count));
    EXPECT_EQ(-EINVAL, read_file(p.c_str(), buf.data(), nullptr));
    EXPECT_EQ(8u, count);
    EXPECT_EQ(marked<8>(), buf);
}

TEST_F(FileTest, ReadReportsAFailedStatusQueryAndClosesTheFile) {
    const std::string p = put("file", pattern(6));
    for (int error : {EIO, EOVERFLOW}) {
        SCOPED_TRACE(strerror(error));
        stat_rigging = StatRigging{p.c_str(), error};
        auto buf = marked<8>();
        uint32_t count = 8;
        const size_t fds = open_descriptors();

        EXPECT_EQ(-error, read_file(p.c_str(), buf.data(), &count));
        ASSERT_EQ(1, stat_rigging.hits) << "the library's status query was not intercepted";
        EXPECT_EQ(8u, count);
        EXPECT_EQ(marked<8>(), buf);
        EXPECT_EQ(fds, open_descriptors());
    }
}

TEST_F(FileTest, WriteCreatesAFileOfMode0644WhateverTheUmask) {
    const UmaskScope mask(077);
    const Bytes bytes = pattern(7);
    const std::string p = path("new");

    EXPECT_EQ(7, write_file(p.c_str(), bytes.data(), 7));
    EXPECT_EQ(bytes, contents(p));
    EXPECT_EQ(0644u, mode_of(p));
}

TEST_F(FileTest, WriteOverwritesTheStartAndKeepsTheTail) {
    const Bytes old_bytes = pattern(10);
    const std::string p = put("record", old_bytes);
    ASSERT_EQ(0, chmod(p.c_str(), 0600));
    const Bytes head = {0x01, 0x02, 0x03, 0x04};

    EXPECT_EQ(4, write_file(p.c_str(), head.data(), 4));
    Bytes expected = head;
    expected.insert(expected.end(), old_bytes.begin() + 4, old_bytes.end());
    EXPECT_EQ(expected, contents(p));
    EXPECT_EQ(0644u, mode_of(p));
}

TEST_F(FileTest, WriteWithNothingToWriteCreatesNothing) {
    const Bytes bytes = pattern(4);
    const std::string p = path("never");
    const size_t fds = open_descriptors();

    EXPECT_EQ(0, write_file(nullptr, bytes.data(), 4));
    EXPECT_EQ(0, write_file(p.c_str(), nullptr, 4));
    EXPECT_EQ(0, write_file(p.c_str(), bytes.data(), 0));
    EXPECT_TRUE(dir_is_empty());
    EXPECT_EQ(fds, open_descriptors());
}

TEST_F(FileTest, WriteThatCannotOpenFails) {
    const Bytes bytes = pattern(4);
    const std::string sub = path("sub");
    ASSERT_EQ(0, mkdir(sub.c_str(), 0755));
    const size_t fds = open_descriptors();

    for (const std::string &p : {path("missing/file"), sub}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(0, write_file(p.c_str(), bytes.data(), 4));
        EXPECT_EQ(fds, open_descriptors());
    }
    EXPECT_FALSE(exists(path("missing")));
    EXPECT_TRUE(is_directory(sub));
    EXPECT_EQ(0755u, mode_of(sub));
}

struct WriteReport {
    int result;
    int descriptors_gained;
};

TEST_F(FileTest, WriteCutShortFailsAndLeavesTheModeAlone) {
    // The file-size limit makes the kernel refuse the write (limit 0) or cut it short.
    const Bytes bytes = pattern(10);
    for (rlim_t limit : {rlim_t{0}, rlim_t{4}, rlim_t{9}}) {
        SCOPED_TRACE(limit);
        const std::string p = path(("limit" + std::to_string(limit)).c_str());
        WriteReport report{};
        const bool reported = in_child<WriteReport>(
            [&]() {
                umask(077);
                signal(SIGXFSZ, SIG_IGN);
                const struct rlimit cap = {limit, limit};
                if (setrlimit(RLIMIT_FSIZE, &cap) != 0) {
                    return WriteReport{-1, 0};
                }
                const size_t fds = open_descriptors();
                const int result = write_file(p.c_str(), bytes.data(), 10);
                return WriteReport{result, descriptors_since(fds)};
            },
            &report);

        ASSERT_TRUE(reported);
        EXPECT_EQ(0, report.result);
        EXPECT_EQ(0, report.descriptors_gained);
        EXPECT_EQ(0600u, mode_of(p));
    }
}

// FIFOs, device nodes and terminals: files whose open or write may wait for a peer, whose mode is
// not a record's, or that a session leader would take for its controlling terminal.

// Ample for any call that does not wait for a peer, however loaded the machine. A call that does
// wait is ended by the alarm, which fails its case instead of stalling the suite.
constexpr unsigned kPatienceSeconds = 5;

std::string errno_text(const char *call) {
    return std::string(call) + ": " + strerror(errno);
}

TEST_F(FileTest, ReadFifoIsEmptyAtOnceWithOrWithoutAWriter) {
    const std::string p = path("fifo");
    ASSERT_EQ(0, mkfifo(p.c_str(), 0600)) << strerror(errno);

    ReadReport alone{};
    ASSERT_TRUE(in_child<ReadReport>(
        [&p]() {
            alarm(kPatienceSeconds);
            return read_and_report(p);
        },
        &alone))
        << "read_file did not return: it waited for a writer";
    EXPECT_EQ(0, alone.status);
    EXPECT_EQ(0u, alone.count);
    EXPECT_EQ(0, alone.descriptors_gained);

    // A FIFO reports no size, so the bytes a writer left in it stay there.
    const int writer = open(p.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << strerror(errno);
    ASSERT_EQ(3, write(writer, "abc", 3));
    const ReadReport with_writer = read_and_report(p);
    EXPECT_EQ(0, with_writer.status);
    EXPECT_EQ(0u, with_writer.count);
    EXPECT_EQ(0, with_writer.descriptors_gained);
    char left[4] = {};
    EXPECT_EQ(3, read(writer, left, sizeof left));
    EXPECT_STREQ("abc", left);
    close(writer);
}

TEST_F(FileTest, WriteFifoWithoutAReaderFailsAtOnceAndKeepsTheMode) {
    const std::string p = path("fifo");
    ASSERT_EQ(0, mkfifo(p.c_str(), 0600)) << strerror(errno);

    WriteReport report{};
    ASSERT_TRUE(in_child<WriteReport>(
        [&p]() {
            alarm(kPatienceSeconds);
            const size_t fds = open_descriptors();
            const int result = write_file(p.c_str(), "abcd", 4);
            return WriteReport{result, descriptors_since(fds)};
        },
        &report))
        << "write_file did not return: it waited for a reader";
    EXPECT_EQ(0, report.result);
    EXPECT_EQ(0, report.descriptors_gained);
    EXPECT_EQ(0600u, mode_of(p));
}

// More bytes than a FIFO holds, so that the write must wait for the reader to drain them: it waits
// as a blocking write does and delivers every byte, and the FIFO keeps its mode.
TEST_F(FileTest, WriteFifoWithAReaderDeliversEveryByteAndKeepsTheMode) {
    const std::string p = path("fifo");
    ASSERT_EQ(0, mkfifo(p.c_str(), 0600)) << strerror(errno);
    const Bytes bytes = pattern(1 << 20);
    const int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << strerror(errno);
    ASSERT_EQ(0, fcntl(reader, F_SETFL, 0));
    // Held until the writing child is done, so that the reader meets the end only after its bytes.
    const int held = open(p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0) << strerror(errno);
    const pid_t drainer = fork();
    ASSERT_GE(drainer, 0);
    if (drainer == 0) {
        alarm(kPatienceSeconds);
        close(held);
        Bytes got;
        uint8_t chunk[4096];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno != EINTR) {
                _exit(2);
            }
            got.insert(got.end(), chunk, chunk + std::max<ssize_t>(n, 0));
        }
        _exit(got == bytes ? 0 : 1);
    }
    close(reader);

    WriteReport report{};
    const bool reported = in_child<WriteReport>(
        [&]() {
            alarm(kPatienceSeconds);
            const size_t fds = open_descriptors();
            const int result =
                write_file(p.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
            return WriteReport{result, descriptors_since(fds)};
        },
        &report);
    close(held);
    int drained = 0;
    waitpid(drainer, &drained, 0);

    ASSERT_TRUE(reported) << "write_file did not return";
    EXPECT_EQ(static_cast<int>(bytes.size()), report.result);
    EXPECT_EQ(0, report.descriptors_gained);
    EXPECT_TRUE(WIFEXITED(drained) && WEXITSTATUS(drained) == 0)
        << "the reader did not receive the bytes whole (status " << drained << ")";
    EXPECT_EQ(0600u, mode_of(p));
}

// A character device of anyone's, as the null device is: written, it keeps its mode, which a
// record's 0644 would close to every writer but its owner; read, it reports no size and is empty.
TEST_F(FileTest, DeviceNodeKeepsItsModeAndReadsAsEmpty) {
    const std::string p = path("null");
    if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        rodevirevi_test::not_run(errno_text("mknod") + " (a device node needs root)");
        return;
    }
    ASSERT_EQ(0, chmod(p.c_str(), 0666));
    const int probe = open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
        rodevirevi_test::not_run(errno_text("open of a device node") +
                                 " (a file system mounted nodev?)");
        return;
    }
    close(probe);

    EXPECT_EQ(4, write_file(p.c_str(), "abcd", 4));
    EXPECT_EQ(0666u, mode_of(p));
    auto buf = marked<8>();
    uint32_t count = 8;
    const size_t fds = open_descriptors();
    EXPECT_EQ(0, read_file(p.c_str(), buf.data(), &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(marked<8>(), buf);
    EXPECT_EQ(fds, open_descriptors());
}

struct TerminalReport {
    int setup_errno;  // not 0: no pseudo-terminal could be made here
    int result;
    uint32_t count;
    int tty_errno;  // of opening /dev/tty afterwards: ENXIO while there is no controlling terminal
    int mode_kept;
};

using TerminalCall = int (*)(const char *path, uint32_t *count);

// In a new session, which has no controlling terminal: `call` on the terminal's device, then
// whether the session has gained it.
TerminalReport on_terminal_of_new_session(TerminalCall call) {
    alarm(kPatienceSeconds);
    TerminalReport report = {0, 0, 0, 0, 0};
    const int master = setsid() < 0 ? -1 : posix_openpt(O_RDWR | O_NOCTTY);
    const char *terminal = nullptr;
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        (terminal = ptsname(master)) == nullptr) {
        report.setup_errno = errno != 0 ? errno : EINVAL;
        return report;
    }
    struct stat before;
    struct stat after;
    report.count = 8;
    const bool status_before = stat(terminal, &before) == 0;
    report.result = call(terminal, &report.count);
    const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    report.tty_errno = tty < 0 ? errno : 0;
    report.mode_kept =
        status_before && stat(terminal, &after) == 0 && before.st_mode == after.st_mode;
    return report;
}

int read_terminal(const char *path, uint32_t *count) {
    auto buf = marked<8>();
    return read_file(path, buf.data(), count);
}

int write_terminal(const char *path, uint32_t * /*count*/) {
    return write_file(path, "abcd", 4);
}

// Recent kernels give a controlling terminal only to an open for reading, so there write_file's
// half of the case shows the terminal's mode alone; fault_injection_test checks its open flags.
TEST_F(FileTest, TerminalNeverBecomesTheControllingTerminal) {
    const struct {
        const char *name;
        TerminalCall call;
        int result;
        uint32_t count;  // as the call leaves it, from 8
    } cases[] = {{"read_file", read_terminal, 0, 0}, {"write_file", write_terminal, 4, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalReport report{};
        ASSERT_TRUE(in_child<TerminalReport>([&c]() { return on_terminal_of_new_session(c.call); },
                                             &report))
            << "the call on the terminal did not return";
        if (report.setup_errno != 0) {
            return rodevirevi_test::not_run(std::string("pseudo-terminal: ") +
                                            strerror(report.setup_errno));
        }
        EXPECT_EQ(c.result, report.result);
        EXPECT_EQ(c.count, report.count);
        EXPECT_EQ(ENXIO, report.tty_errno)
            << "the session gained the terminal, or /dev/tty failed otherwise: "
            << strerror(report.tty_errno);
        EXPECT_TRUE(report.mode_kept) << "the terminal's mode changed";
    }
}

// Leases: another process holds one on a regular file and yields it when the kernel asks, as a
// backup or indexing daemon does. Each call waits for the holder, as any open of that file does,
// and then reads or writes the file as it would without the lease.

// A forked holder of a lease on `path`, which yields it on the lease-break signal (SIGIO) and
// ends. It waits no longer than kPatienceSeconds for that signal, so that a call that never asks
// cannot stall the test.
class LeaseHolder {
  public:
    LeaseHolder(const std::string &path, int type) {
        int fds[2];
        if (pipe(fds) != 0) {
            refusal_ = errno;
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            hold(path, type, fds[1]);
        }
        close(fds[1]);
        if (pid_ < 0 || read(fds[0], &refusal_, sizeof refusal_) != sizeof refusal_) {
            refusal_ = pid_ < 0 ? errno : ECHILD;
        }
        close(fds[0]);
    }
    ~LeaseHolder() {
        yielded();
    }
    LeaseHolder(const LeaseHolder &) = delete;
    LeaseHolder &operator=(const LeaseHolder &) = delete;

    // 0 while the lease is held, else why it could not be taken.
    int refusal() const {
        return refusal_;
    }

    // Whether the holder was asked to yield and did; it has ended then.
    bool yielded() {
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            yielded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            pid_ = -1;
        }
        return yielded_;
    }

  private:
    [[noreturn]] static void hold(const std::string &path, int type, int report) {
        sigset_t lease_break;
        sigemptyset(&lease_break);
        sigaddset(&lease_break, SIGIO);
        sigprocmask(SIG_BLOCK, &lease_break, nullptr);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int refusal = fd >= 0 && fcntl(fd, F_SETLEASE, type) == 0 ? 0 : errno;
        if (write(report, &refusal, sizeof refusal) != sizeof refusal || refusal != 0) {
            _exit(2);
        }
        const struct timespec patience = {kPatienceSeconds, 0};
        const bool asked = sigtimedwait(&lease_break, nullptr, &patience) == SIGIO;
        fcntl(fd, F_SETLEASE, F_UNLCK);
        _exit(asked ? 0 : 3);
    }

    pid_t pid_ = -1;
    int refusal_ = 0;
    bool yielded_ = false;
};

TEST_F(FileTest, LeasedFileIsReadAndWrittenOnceTheHolderYields) {
    const Bytes old_bytes = pattern(10);
    const Bytes head = {0x01, 0x02, 0x03, 0x04};
    // Built in place rather than by inserting into a copy of `head`, which GCC 12 at -O3 takes
    // for an overrun of the copy's first buffer.
    Bytes overwritten = old_bytes;
    std::copy(head.begin(), head.end(), overwritten.begin());
    // An open for reading breaks only a write lease; one for writing breaks either.
    const struct {
        const char *name;
        int lease;
        bool writes;
    } cases[] = {
        {"read_file, write lease", F_WRLCK, false},
        {"write_file, read lease", F_RDLCK, true},
        {"write_file, write lease", F_WRLCK, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = put("leased", old_bytes);
        ASSERT_EQ(0, chmod(p.c_str(), 0600));
        LeaseHolder holder(p, c.lease);
        if (holder.refusal() != 0) {
            return rodevirevi_test::not_run(std::string("no lease here: ") +
                                            strerror(holder.refusal()));
        }
        const size_t fds = open_descriptors();
        // The descriptor of the second open, made once the holder yields, is watched as it is used.
        if (c.writes) {
            mode_watch = ModeWatch{p.c_str()};
            EXPECT_EQ(4, write_file(p.c_str(), head.data(), 4));
            EXPECT_EQ(1, mode_watch.hits) << "the library's mode change was not intercepted";
            EXPECT_TRUE(mode_watch.close_on_exec);
            mode_watch = ModeWatch{};
        } else {
            auto buf = marked<16>();
            uint32_t count = 16;
            stat_rigging = StatRigging{p.c_str()};
            EXPECT_EQ(0, read_file(p.c_str(), buf.data(), &count));
            EXPECT_EQ(1, stat_rigging.hits) << "the library's status query was not intercepted";
            EXPECT_TRUE(stat_rigging.close_on_exec);
            stat_rigging = StatRigging{};
            EXPECT_EQ(10u, count);
            expect_delivered_then_marked(old_bytes, 10, buf);
        }
        EXPECT_EQ(fds, open_descriptors());
        EXPECT_TRUE(holder.yielded()) << "the call never asked the holder for its lease";
        EXPECT_EQ(c.writes ? overwritten : old_bytes, contents(p));
        EXPECT_EQ(c.writes ? 0644u : 0600u, mode_of(p));
    }
}

// SIGPIPE: a FIFO whose reader goes away, before the write or while it waits for room, with the
// caller's own SIGPIPEs around it. The call fails and the write's own SIGPIPE never reaches the
// caller; every other does, once for each of the two places a signal waits in, the thread's own
// and the process's (a signal of one kind waits in each at most once). The signal mask, the
// caller's other blocked signals among it, ends as it was.

// The caller's SIGPIPE when it calls.
enum class Caller { Default, Handled, Blocked, PendingForThread, PendingForProcess };

// What happens to the FIFO and the caller's signals during the call. A cut comes from a handled
// SIGALRM sent once the FIFO is full, which ends the write short with the reader still there; its
// handler then acts as named.
enum class Meanwhile {
    ReaderGoneBefore,       // the write fails with EPIPE
    ReaderGoesDuring,       // the write stores what fits, then falls short
    ProcessSentOneDuring,   // another thread sends the process a SIGPIPE, then the reader goes
    CutSendsToThread,       // the handler raises SIGPIPE at its own thread
    CutSendsToProcess,      // the handler sends the process one with kill()
    CutClosesReader,        // the handler closes the reader once the write has returned
    CutClosesReaderNoSpare  // the same, with no descriptor left for the thread's status
};

bool blocks_sigpipe(Caller c) {
    return c == Caller::Blocked || c == Caller::PendingForThread || c == Caller::PendingForProcess;
}

bool cuts(Meanwhile m) {
    return m >= Meanwhile::CutSendsToThread;
}

// Handler runs the caller must see: one for each place that holds a SIGPIPE of the caller's.
int sigpipes_owed(Caller c, Meanwhile m) {
    const bool thread = c == Caller::PendingForThread || m == Meanwhile::CutSendsToThread;
    const bool process = c == Caller::PendingForProcess || m == Meanwhile::ProcessSentOneDuring ||
                         m == Meanwhile::CutSendsToProcess;
    return int{thread} + int{process};
}

struct SigpipeReport {
    int result;
    int sigpipe_runs;  // of the caller's handler, during the call and once SIGPIPE is let through
    int pending_after;
    int mask_kept;
    int other_kept;  // the caller's SIGUSR1, blocked and pending, still pending and never run
    int handler_kept;
    int cut_runs;
};

volatile sig_atomic_t sigpipe_handler_calls = 0;
volatile sig_atomic_t usr1_handler_calls = 0;
volatile sig_atomic_t cut_handler_calls = 0;
Meanwhile cut_does = Meanwhile::CutSendsToThread;
int cut_reader = -1;

void count_sigpipe(int) {
    sigpipe_handler_calls = sigpipe_handler_calls + 1;
}

void count_usr1(int) {
    usr1_handler_calls = usr1_handler_calls + 1;
}

void on_cut(int) {
    cut_handler_calls = cut_handler_calls + 1;
    if (cut_does == Meanwhile::CutSendsToThread) {
        raise(SIGPIPE);
    } else if (cut_does == Meanwhile::CutSendsToProcess) {
        kill(getpid(), SIGPIPE);
    } else {
        close(cut_reader);
    }
}

bool sigpipe_in(int (*query)(sigset_t *)) {
    sigset_t set;
    return query(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
}

bool same_signals(const sigset_t &a, const sigset_t &b) {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&a, sig) != sigismember(&b, sig)) {
            return false;
        }
    }
    return true;
}

// Waits until the FIFO is full, so that the writer is waiting for room by then, or is about to;
// false if it never fills.
bool wait_until_full(int reader) {
    const int room = fcntl(reader, F_GETPIPE_SZ);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    for (int queued = 0; ioctl(reader, FIONREAD, &queued) != 0 || queued < room;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

// Another thread of the caller's, and what it does while the write waits for room.
struct Helper {
    Meanwhile meanwhile;
    int reader;
    pthread_t writer;
    pthread_t thread;
};

// It runs with every signal blocked, so that one sent to the process waits there for the writer.
void *meanwhile_in_another_thread(void *arg) {
    const Helper &h = *static_cast<const Helper *>(arg);
    if (!wait_until_full(h.reader)) {
        return nullptr;
    }
    if (cuts(h.meanwhile)) {
        pthread_kill(h.writer, SIGALRM);
        return nullptr;
    }
    if (h.meanwhile == Meanwhile::ProcessSentOneDuring) {
        kill(getpid(), SIGPIPE);
    }
    close(h.reader);
    return nullptr;
}

// A plain thread rather than a std::thread, whose start and end UBSan checks with descriptors of
// its own, which the case without one to spare lacks.
bool start_with_signals_blocked(Helper *h) {
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    h->writer = pthread_self();
    const bool started = pthread_create(&h->thread, nullptr, meanwhile_in_another_thread, h) == 0;
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    return started;
}

// Moves `reader` above every descriptor the call may take, so that closing it frees none the call
// could use.
int out_of_the_way(int reader) {
    const int high = fcntl(reader, F_DUPFD_CLOEXEC, 256);
    close(reader);
    return high;
}

// Lowers the descriptor limit so that the call has its own open and nothing more.
bool leave_no_descriptor_spare() {
    const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(lowest_free);
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
    return lowest_free >= 0 && setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;  // without SA_RESTART, so that a handled signal cuts a write short
    sigaction(sig, &action, nullptr);
}

void block(int sig, int how) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(how, &one, nullptr);
}

SigpipeReport write_with_sigpipes_around(const std::string &fifo, Caller caller, Meanwhile m,
                                         const Bytes &bytes) {
    SigpipeReport report = {-1, 0, 0, 0, 0, 0, 0};
    // The caller's other blocked signal, with one pending: the call must not let it through.
    set_handler(SIGUSR1, count_usr1);
    block(SIGUSR1, SIG_BLOCK);
    raise(SIGUSR1);
    if (caller == Caller::Handled) {
        set_handler(SIGPIPE, count_sigpipe);
    }
    if (blocks_sigpipe(caller)) {
        block(SIGPIPE, SIG_BLOCK);
    }
    if (caller == Caller::PendingForThread) {
        raise(SIGPIPE);
    } else if (caller == Caller::PendingForProcess) {
        kill(getpid(), SIGPIPE);
    }
    set_handler(SIGALRM, on_cut);
    cut_does = m;
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader >= 0 && m == Meanwhile::CutClosesReaderNoSpare) {
        reader = out_of_the_way(reader);
    }
    if (reader < 0) {
        return report;
    }
    cut_reader = reader;
    Helper helper = {m, reader, {}, {}};
    bool helper_started = false;
    if (m == Meanwhile::ReaderGoneBefore) {
        stat_rigging = StatRigging{fifo.c_str()};
        stat_rigging.closes = reader;
    } else if (!(helper_started = start_with_signals_blocked(&helper))) {
        return report;
    }
    if (m == Meanwhile::CutClosesReaderNoSpare && !leave_no_descriptor_spare()) {
        pthread_join(helper.thread, nullptr);
        return report;
    }
    sigset_t before;
    sigprocmask(SIG_BLOCK, nullptr, &before);
    report.result = write_file(fifo.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    sigset_t after;
    sigprocmask(SIG_BLOCK, nullptr, &after);
    if (helper_started) {
        pthread_join(helper.thread, nullptr);
    }
    if (cuts(m) && m < Meanwhile::CutClosesReader) {
        close(reader);
    }
    report.mask_kept = same_signals(before, after);
    report.pending_after = sigpipe_in(sigpending);
    sigset_t pending;
    report.other_kept =
        sigpending(&pending) == 0 && sigismember(&pending, SIGUSR1) == 1 && usr1_handler_calls == 0;
    struct sigaction now = {};
    sigaction(SIGPIPE, nullptr, &now);
    report.handler_kept = now.sa_handler == (caller == Caller::Handled ? count_sigpipe : SIG_DFL);
    if (blocks_sigpipe(caller)) {
        set_handler(SIGPIPE, count_sigpipe);
        block(SIGPIPE, SIG_UNBLOCK);
    }
    report.sigpipe_runs = sigpipe_handler_calls;
    report.cut_runs = cut_handler_calls;
    return report;
}

std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

TEST_F(FileTest, WriteToAFifoWhoseReaderGoesTakesBackOnlyItsOwnSigpipe) {
    const std::string p = path("fifo");
    ASSERT_EQ(0, mkfifo(p.c_str(), 0600)) << strerror(errno);
    // More than the FIFO holds, so that the write must wait for its reader.
    const Bytes bytes = pattern(1 << 20);
    const struct {
        const char *name;
        Caller caller;
    } callers[] = {{"default action", Caller::Default},
                   {"caller's handler", Caller::Handled},
                   {"blocked", Caller::Blocked},
                   {"blocked, one pending for the thread", Caller::PendingForThread},
                   {"blocked, one pending for the process", Caller::PendingForProcess}};
    const struct {
        const char *name;
        Meanwhile meanwhile;
    } events[] = {
        {"reader gone before the write", Meanwhile::ReaderGoneBefore},
        {"reader gone during the write", Meanwhile::ReaderGoesDuring},
        {"another thread sends the process one, then the reader goes",
         Meanwhile::ProcessSentOneDuring},
        {"cut short by a handler that raises one at its thread", Meanwhile::CutSendsToThread},
        {"cut short by a handler that sends the process one", Meanwhile::CutSendsToProcess},
        {"cut short by a handler that closes the reader", Meanwhile::CutClosesReader},
        {"the same with no descriptor to spare", Meanwhile::CutClosesReaderNoSpare},
    };
    // Ample for a call that does not wait for a peer; a call that waits is killed at the end of it.
    constexpr unsigned kDeadlineSeconds = kPatienceSeconds * 4;
    for (const auto &e : events) {
        for (const auto &c : callers) {
            SCOPED_TRACE(std::string(c.name) + "; " + e.name);
            SigpipeReport report{};
            const ChildEnd end = run_in_child<SigpipeReport>(
                [&]() { return write_with_sigpipes_around(p, c.caller, e.meanwhile, bytes); },
                &report, kDeadlineSeconds);
            ASSERT_FALSE(end.timed_out)
                << "write_file had not returned after " << kDeadlineSeconds << " s";
            const int owed = sigpipes_owed(c.caller, e.meanwhile);
            if (c.caller == Caller::Default && owed > 0) {
                // The caller's own SIGPIPE reaches it as soon as the call lets SIGPIPE through.
                EXPECT_TRUE(WIFSIGNALED(end.status) != 0 && WTERMSIG(end.status) == SIGPIPE)
                    << "the caller's SIGPIPE was lost: " << how_it_ended(end.status);
                continue;
            }
            ASSERT_TRUE(end.reported) << "the writing process was " << how_it_ended(end.status);
            EXPECT_EQ(0, report.result);
            EXPECT_EQ(owed, report.sigpipe_runs);
            EXPECT_EQ(blocks_sigpipe(c.caller) && owed > 0, report.pending_after != 0);
            EXPECT_TRUE(report.mask_kept);
            EXPECT_TRUE(report.other_kept) << "the caller's blocked SIGUSR1 was let through";
            EXPECT_TRUE(report.handler_kept);
            EXPECT_EQ(cuts(e.meanwhile) ? 1 : 0, report.cut_runs);
            EXPECT_EQ(0600u, mode_of(p));
        }
    }
}

// Kernel attribute files keep the mode that the kernel or init gave them; a record on a file
// system that stores files still ends at 0644.

TEST_F(FileTest, CgroupAttributeKeepsItsMode) {
    // One attribute of every cgroup on each hierarchy, which takes the value it already has.
    const struct {
        const char *hierarchy;
        const char *attribute;
        const char *value;
    } candidates[] = {
        {"/sys/fs/cgroup/pids", "pids.max", "max"},
        {"/sys/fs/cgroup/unified", "cgroup.max.depth", "max"},
        {"/sys/fs/cgroup", "cgroup.max.depth", "max"},
    };
    int tried = 0;
    for (const auto &c : candidates) {
        const std::string group =
            std::string(c.hierarchy) + "/rodevirevi-test." + std::to_string(getpid());
        if (mkdir(group.c_str(), 0755) != 0) {
            continue;
        }
        SCOPED_TRACE(group);
        const std::string attribute = group + "/" + c.attribute;
        if (chmod(attribute.c_str(), 0660) == 0) {
            ++tried;
            const auto len = static_cast<uint32_t>(strlen(c.value));
            EXPECT_EQ(static_cast<int>(len), write_file(attribute.c_str(), c.value, len));
            EXPECT_EQ(0660u, mode_of(attribute));
        }
        EXPECT_EQ(0, rmdir(group.c_str())) << strerror(errno);
    }
    if (tried == 0) {
        return rodevirevi_test::not_run("no cgroup here in which this user may make a group");
    }
}

// Each of the kernel's own file systems that a test can mount, mounted afresh in namespaces of the
// case's own, so that nothing it changes shows outside: a file there keeps its mode after
// write_file, whether that mode is the kernel's own or one set for the case.

// A file that a case wrote, with write_file's result and the result it had to give.
struct KernelFile {
    int result;
    int wanted;
    uint32_t mode_before;
    uint32_t mode_after;
};

struct KernelFileReport {
    int failed_step;  // 0 when the case ran, else the set-up step that failed (a KernelFileStep)
    int error;        // that step's errno
    int files;
    KernelFile file[3];
};

enum KernelFileStep {
    kNeedsRoot = 1,
    kUnshare,
    kMapIds,
    kMakeMountsPrivate,
    kMount,
    kOpenFuseDevice,
    kMountFuse,
    kFindFuseConnection,
    kMakeQueue,
    kReadValue,
};

const char *const kKernelFileSteps[] = {
    "",
    "needs root",
    "unshare",
    "map the user and group ids",
    "make the mounts private",
    "mount",
    "open /dev/fuse",
    "mount a FUSE file system",
    "find its FUSE connection",
    "make a queue",
    "read the file's value",
};

KernelFileReport step_failed(KernelFileStep step) {
    KernelFileReport report = {};
    report.failed_step = step;
    report.error = errno != 0 ? errno : EINVAL;
    return report;
}

bool write_text(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) {
        close(fd);
    }
    return written;
}

// The file's first line, read as the kernel gives it: most of these files report no size.
std::string first_line(const std::string &path) {
    char text[256] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
    if (fd >= 0) {
        close(fd);
    }
    return n <= 0 ? std::string() : std::string(text, strcspn(text, "\n"));
}

// Enters new namespaces of `kinds` and a mount namespace whose mounts are all private. Without
// root, or when asked, also a user namespace of its own, in which this process is root.
int enter_namespaces(int kinds, bool own_user_namespace) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const bool user = own_user_namespace || uid != 0;
    if (unshare(kinds | CLONE_NEWNS | (user ? CLONE_NEWUSER : 0)) != 0) {
        return kUnshare;
    }
    // Before the kernel knows setgroups, it needs no refusal.
    if (user) {
        write_text("/proc/self/setgroups", "deny");
    }
    if (user && (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                 !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))) {
        return kMapIds;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return kMakeMountsPrivate;
    }
    return 0;
}

// A fresh instance of the file system `type` mounted at `dir`, with `flags`, inside the namespaces
// that enter_namespaces() makes; 0, or the step that failed.
int mount_afresh(const char *type, const std::string &dir, unsigned long flags, int kinds,
                 bool own_user_namespace) {
    if (const int step = enter_namespaces(kinds, own_user_namespace)) {
        return step;
    }
    return mount(type, dir.c_str(), type, flags, nullptr) == 0 ? 0 : kMount;
}

// Sets the file's mode first unless `mode` is 0, then writes `value` to it.
KernelFile write_kernel_file(const std::string &path, const std::string &value, int wanted,
                             mode_t mode = 0) {
    KernelFile file = {-1, wanted, 0, 0};
    struct stat st;
    if ((mode == 0 || chmod(path.c_str(), mode) == 0) && stat(path.c_str(), &st) == 0) {
        file.mode_before = st.st_mode & 07777;
    }
    file.result = write_file(path.c_str(), value.data(), static_cast<uint32_t>(value.size()));
    if (stat(path.c_str(), &st) == 0) {
        file.mode_after = st.st_mode & 07777;
    }
    return file;
}

// binfmt_misc in a user namespace, which has an instance of its own: `register`, 0200, takes a
// program loader, and `status`, set to 0600, the switch that turns them all on.
KernelFileReport binfmt_misc_files(const std::string &dir) {
    if (const int step =
            mount_afresh("binfmt_misc", dir, MS_NOSUID | MS_NODEV | MS_NOEXEC, 0, true)) {
        return step_failed(static_cast<KernelFileStep>(step));
    }
    const std::string loader = ":rodevirevi-test:E::rdvtest::/bin/true:";
    KernelFileReport report = {0, 0, 2, {}};
    report.file[0] = write_kernel_file(dir + "/register", loader, static_cast<int>(loader.size()));
    report.file[1] = write_kernel_file(dir + "/status", "1", 1, 0600);
    return report;
}

// The folder under fusectl's `control` of the FUSE connection mounted at `mount_point`, named by
// the mount's device as the kernel numbers devices; `control` itself if there is none. The device
// comes from the mount table: a look at the mount itself would wait for its server.
std::string fuse_connection(const std::string &control, const std::string &mount_point) {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        unsigned major = 0;
        unsigned minor = 0;
        if (fields >> id >> parent >> device >> root >> point && point == mount_point &&
            sscanf(device.c_str(), "%u:%u", &major, &minor) == 2) {
            return control + "/" + std::to_string(major << 20 | minor);
        }
    }
    return control;
}

// fusectl, with the connection of a FUSE file system mounted for the case and never served:
// `max_background` and `congestion_threshold` (0600) take their own values back, and `abort`
// (0200) ends the connection.
KernelFileReport fusectl_files(const std::string &dir) {
    if (geteuid() != 0) {
        errno = EPERM;
        return step_failed(kNeedsRoot);
    }
    const std::string control = dir + "/control";
    const std::string fuse = dir + "/fuse";
    mkdir(control.c_str(), 0755);
    mkdir(fuse.c_str(), 0755);
    if (const int step = mount_afresh("fusectl", control, 0, 0, false)) {
        return step_failed(static_cast<KernelFileStep>(step));
    }
    // As the mount table will name it, resolved while nothing is mounted there yet.
    char resolved[PATH_MAX];
    const std::string fuse_as_listed =
        realpath(fuse.c_str(), resolved) != nullptr ? std::string(resolved) : fuse;
    const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        return step_failed(kOpenFuseDevice);
    }
    // Nothing here looks into the mount, which would wait for a server that never answers.
    const std::string options =
        "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    if (mount("rodevirevi", fuse.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return step_failed(kMountFuse);
    }
    const std::string connection = fuse_connection(control, fuse_as_listed);
    const std::string background = first_line(connection + "/max_background");
    const std::string congestion = first_line(connection + "/congestion_threshold");
    if (connection == control || background.empty() || congestion.empty()) {
        errno = ENOENT;
        return step_failed(connection == control ? kFindFuseConnection : kReadValue);
    }
    KernelFileReport report = {0, 0, 3, {}};
    report.file[0] = write_kernel_file(connection + "/max_background", background,
                                       static_cast<int>(background.size()));
    report.file[1] = write_kernel_file(connection + "/congestion_threshold", congestion,
                                       static_cast<int>(congestion.size()));
    report.file[2] = write_kernel_file(connection + "/abort", "1", 1);
    umount2(fuse.c_str(), MNT_DETACH);
    close(device);
    return report;
}

// mqueue in an IPC namespace of its own: a queue of mode 0660. A queue takes no write(2), so the
// call fails, and the mode stays.
KernelFileReport mqueue_files(const std::string &dir) {
    if (const int step =
            mount_afresh("mqueue", dir, MS_NOSUID | MS_NODEV | MS_NOEXEC, CLONE_NEWIPC, false)) {
        return step_failed(static_cast<KernelFileStep>(step));
    }
    const std::string queue = dir + "/rodevirevi-test";
    const int fd = open(queue.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        return step_failed(kMakeQueue);
    }
    close(fd);
    KernelFileReport report = {0, 0, 1, {}};
    report.file[0] = write_kernel_file(queue, "x", 0, 0660);
    return report;
}

// sysfs of a network namespace of the case's own, whose loopback device is the case's alone: its
// `mtu`, set to 0660, takes its own value back.
KernelFileReport sysfs_files(const std::string &dir) {
    if (const int step =
            mount_afresh("sysfs", dir, MS_NOSUID | MS_NODEV | MS_NOEXEC, CLONE_NEWNET, false)) {
        return step_failed(static_cast<KernelFileStep>(step));
    }
    const std::string mtu = dir + "/class/net/lo/mtu";
    const std::string value = first_line(mtu);
    if (value.empty()) {
        return step_failed(kReadValue);
    }
    KernelFileReport report = {0, 0, 1, {}};
    report.file[0] = write_kernel_file(mtu, value, static_cast<int>(value.size()), 0660);
    return report;
}

TEST_F(FileTest, FileOfAKernelFileSystemKeepsItsMode) {
    const struct {
        const char *name;
        KernelFileReport (*run)(const std::string &dir);
        const char *files[3];
    } cases[] = {
        {"binfmt_misc", binfmt_misc_files, {"register", "status"}},
        {"fusectl", fusectl_files, {"max_background", "congestion_threshold", "abort"}},
        {"mqueue", mqueue_files, {"a queue"}},
        {"sysfs", sysfs_files, {"class/net/lo/mtu"}},
    };
    std::string not_run;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = path(c.name);
        ASSERT_EQ(0, mkdir(dir.c_str(), 0755)) << strerror(errno);
        KernelFileReport report{};
        const ChildEnd end = run_in_child<KernelFileReport>([&]() { return c.run(dir); }, &report,
                                                            kPatienceSeconds * 4);
        ASSERT_FALSE(end.timed_out)
            << "the case had not ended after " << kPatienceSeconds * 4 << " s";
        ASSERT_TRUE(end.reported) << "the case's process was " << how_it_ended(end.status);
        if (report.failed_step != 0) {
            not_run += std::string(not_run.empty() ? "" : "; ") + c.name + ": " +
                       kKernelFileSteps[report.failed_step] + ": " + strerror(report.error);
            if (report.failed_step == kUnshare && report.error == EINVAL) {
                not_run +=
                    " (a process of several threads, as one under qemu-arm is, enters no "
                    "user namespace)";
            }
            continue;
        }
        for (int i = 0; i < report.files; ++i) {
            SCOPED_TRACE(c.files[i]);
            const KernelFile &f = report.file[i];
            EXPECT_EQ(f.wanted, f.result);
            EXPECT_NE(0u, f.mode_before) << "the file's mode could not be set or read";
            EXPECT_NE(0644u, f.mode_before) << "a mode of 0644 shows nothing";
            EXPECT_EQ(f.mode_before, f.mode_after);
        }
    }
    if (!not_run.empty()) {
        rodevirevi_test::not_run(not_run);
    }
}

TEST_F(FileTest, RecordOnAFileSystemThatStoresFilesEndsAt0644) {
    const struct {
        const char *name;
        std::string folder;
    } places[] = {{"temporary folder", dir_}, {"tmpfs", "/dev/shm"}};
    for (const auto &place : places) {
        SCOPED_TRACE(place.name);
        struct statfs file_system;
        if (statfs(place.folder.c_str(), &file_system) != 0 ||
            (place.folder == "/dev/shm" && file_system.f_type != TMPFS_MAGIC)) {
            rodevirevi_test::not_run(place.folder + " is no tmpfs here");
            continue;
        }
        const std::string p = place.folder + "/rodevirevi-record." + std::to_string(getpid());
        ASSERT_EQ(0, close(open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)))
            << p << ": " << strerror(errno);
        EXPECT_EQ(4, write_file(p.c_str(), "abcd", 4));
        EXPECT_EQ(0644u, mode_of(p));
        EXPECT_EQ(Bytes({'a', 'b', 'c', 'd'}), contents(p));
        unlink(p.c_str());
    }
}

}  // namespace
