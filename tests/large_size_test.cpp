// Sizes at the edges of 32-bit types, where the device's int, ssize_t and off_t part ways with a
// 64-bit host's: files of 2 GiB and more, and a length whose 32-bit image is -1.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "rodevirevi.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

using rodevirevi_test::marked;
namespace fs = std::filesystem;

constexpr off_t kGiB = off_t{1} << 30;
constexpr char kHead[] = "abcdef";

class LargeSizeTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
    }

    // A file that starts with kHead and is `size` bytes long, taking no room beyond its head.
    std::string sparse(const char *name, off_t size) const {
        const std::string p = dir_ + "/" + name;
        std::ofstream(p, std::ios::binary) << kHead;
        EXPECT_EQ(0, truncate(p.c_str(), size)) << p << ": " << strerror(errno);
        return p;
    }

    static struct stat status_of(const std::string &p) {
        struct stat st = {};
        EXPECT_EQ(0, stat(p.c_str(), &st)) << p << ": " << strerror(errno);
        return st;
    }

    rodevirevi_test::TempDir temp_dir_;
    const std::string &dir_ = temp_dir_.path();
};

struct LargeFileCase {
    const char *name;
    off_t size;
    uint32_t capacity;
};

void PrintTo(const LargeFileCase &c, std::ostream *os) {
    *os << c.name;
}

class ReadLargeFile : public LargeSizeTest, public testing::WithParamInterface<LargeFileCase> {};

// Each size breaks one 32-bit way of holding it: a 32-bit off_t cannot hold it at all, an int
// turns it negative, a uint32_t keeps only low bits that fit the capacity.
TEST_P(ReadLargeFile, IsTooLargeAndReadsNothing) {
    const LargeFileCase &c = GetParam();
    const std::string p = sparse("large", c.size);
    auto buf = marked<8>();
    uint32_t count = c.capacity;

    EXPECT_EQ(-EFBIG, read_file(p.c_str(), buf.data(), &count));
    EXPECT_EQ(c.capacity, count);
    EXPECT_EQ(marked<8>(), buf);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadLargeFile,
                         testing::Values(LargeFileCase{"JustPast2GiB", 2 * kGiB + 6, 6},
                                         LargeFileCase{"MinusOneAsInt", 4 * kGiB - 1, 6},
                                         LargeFileCase{"ZeroAsUint32", 4 * kGiB, UINT32_MAX}),
                         [](const auto &p) { return std::string(p.param.name); });

// A 32-bit kernel opens a file past 2 GiB only for a caller that asks for large-file support.
TEST_F(LargeSizeTest, WriteOverAFilePast2GiBKeepsItsSizeAndTail) {
    const off_t size = 2 * kGiB + 6;
    const std::string p = sparse("large", size);

    EXPECT_EQ(4, write_file(p.c_str(), "WXYZ", 4));
    EXPECT_EQ(size, status_of(p).st_size);
    char head[7] = {};
    std::ifstream(p, std::ios::binary).read(head, 6);
    EXPECT_STREQ("WXYZef", head);
}

// On the device ssize_t is 32 bits wide, so the -1 of a failed write of UINT32_MAX bytes equals the
// length cast to ssize_t: the write must still count as failed, and the mode stay as it was. The
// lengths at INT_MAX and past it turn negative as an int, and are cut short all the same.
// Left out of the memcheck lane: memcheck rightly reports the short buffer that the test hands the
// kernel on purpose, and a suppression would hide the same report of a real fault in write_file.
TEST_F(LargeSizeTest, WriteOfMoreBytesThanReadableFailsAndKeepsTheMode) {
    const std::string p = sparse("record", 6);
    ASSERT_EQ(0, chmod(p.c_str(), 0600));
    // One readable page before a guard page, so that no kernel copies more than a page of it.
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, mem) << strerror(errno);
    auto *data = static_cast<char *>(mem);
    ASSERT_EQ(0, mprotect(data + page, page, PROT_NONE)) << strerror(errno);

    for (uint32_t len : {uint32_t{INT_MAX}, 0x80000000u, UINT32_MAX}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(0, write_file(p.c_str(), data, len));
        EXPECT_EQ(0600u, status_of(p).st_mode & 07777);
    }
    munmap(mem, 2 * page);
}

}  // namespace
