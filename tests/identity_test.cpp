// The identity-store readers against real records under /nvram. The records are written and
// removed by the tests, so this program runs only where /nvram is a sandbox's own folder; but the
// tests named ReadOnly..., which only read what /nvram holds, also run on a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

using rodevirevi_test::hex;
using rodevirevi_test::kMarker;
using rodevirevi_test::kNvramReadOnly;
using rodevirevi_test::marked;

using Bytes = std::vector<uint8_t>;

// The folders that hold the records. SetUp() makes them before any put(), which creates a file but
// not its parents.
const char *const kRecordDirs[] = {"/nvram/boardid", "/nvram/prdid"};

// Bytes count up from 0x10, so pattern(3) is 10 11 12. None is zero below 241 bytes, which keeps
// record bytes distinct from zero fill.
Bytes pattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(0x10 + i);
    }
    return bytes;
}

// Returning early from SetUp() does not stop the test body, so each test that writes must first
// ask writes_here(). Only a fatal failure in SetUp() keeps the body from running.
class IdentityStore : public testing::Test {
  protected:
    void SetUp() override {
        if (reads_only()) {
            return;
        }
        if (kNvramReadOnly) {
            rodevirevi_test::not_run("writes records under /nvram, which this build only reads");
            return;
        }
        const char *root = getenv("RODEVIREVI_DEVICE_ROOT");
        if (root == nullptr || strcmp(root, "1") != 0) {
            GTEST_FAIL() << "refusing to write records under /nvram outside a device root; run "
                            "through tests/with-device-root.sh (RODEVIREVI_DEVICE_ROOT=1)";
        }
        // Set before the folders are made, because TearDown() runs even when SetUp() fails and
        // must then remove whichever folder was created.
        armed_ = true;
        for (const char *dir : kRecordDirs) {
            ASSERT_TRUE(mkdir(dir, 0755) == 0 || errno == EEXIST) << dir << ": " << strerror(errno);
        }
    }

    void TearDown() override {
        if (!armed_) {
            return;
        }
        // Records and the folders made in their place alike.
        for (const std::string &path : written_) {
            // A path written several times is listed several times; the later removals fail and
            // their result is ignored.
            remove(path.c_str());
        }
        for (const char *dir : kRecordDirs) {
            // rmdir() removes only an empty folder, so one that holds anything besides the tests'
            // records stays.
            rmdir(dir);
        }
    }

    // A fatal assertion here returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. O_TRUNC lets a shorter record replace a
    // longer one without leaving its tail.
    void put(const std::string &path, const Bytes &bytes) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
        // Listed before the write, so that a record written only in part is still removed.
        written_.push_back(path);
        const auto n = static_cast<ssize_t>(bytes.size());
        EXPECT_EQ(n, write(fd, bytes.data(), bytes.size())) << path;
        close(fd);
    }

    // Whether this case may write records; one that may not ends at once.
    bool writes_here() const {
        return armed_;
    }

    // Unlike put(), this fails if the path already exists, so it needs a test that has put no
    // record there.
    void put_folder(const std::string &path) {
        ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << path << ": " << strerror(errno);
        written_.push_back(path);
    }

    void put_fifo(const std::string &path) {
        ASSERT_EQ(0, mkfifo(path.c_str(), 0644)) << path << ": " << strerror(errno);
        written_.push_back(path);
    }

  private:
    // Tests the start of the test's own name, not its suite's; a parameterized name such as
    // ReadOnlyAgreesWithReadFile/0 still matches. Renaming a test can therefore change whether
    // SetUp() prepares /nvram for it.
    static bool reads_only() {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        return name.rfind("ReadOnly", 0) == 0;
    }

    bool armed_ = false;
    std::vector<std::string> written_;
};

using RecordCase = rodevirevi_test::SizedRecordReader;

// Room for the largest record and one byte more, which must keep its marker.
constexpr size_t kRoom = 65;

// Runs each test once for every reader in kSizedRecordReaders. A record's size must stay below
// kRoom, or no marked byte is left behind it to show an overrun.
class SizedRecord : public IdentityStore, public testing::WithParamInterface<RecordCase> {
  protected:
    std::array<uint8_t, kRoom> buf = marked<kRoom>();

    std::string head() const {
        return hex(buf.data(), GetParam().size);
    }
    void expect_untouched_past_record() const {
        for (size_t i = GetParam().size; i < kRoom; ++i) {
            ASSERT_EQ(kMarker, buf[i]) << "byte " << i;
        }
    }
};

TEST_P(SizedRecord, ExactRecordIsDeliveredAsIs) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();
    const Bytes record = pattern(c.size);
    ASSERT_NO_FATAL_FAILURE(put(c.path, record));

    ASSERT_EQ(0, c.read(buf.data(), c.size));
    EXPECT_EQ(hex(record.data(), c.size), head());
    expect_untouched_past_record();
}

TEST_P(SizedRecord, LargerRecordIsRefused) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(put(c.path, pattern(c.size + 1)));

    // What the first c.size bytes hold after this refusal is not checked, only that nothing is
    // written past them.
    EXPECT_EQ(-EFBIG, c.read(buf.data(), c.size));
    expect_untouched_past_record();
}

TEST_P(SizedRecord, ShorterRecordIsZeroFilledUnlessRefused) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();
    for (uint32_t length : {c.size - 1, 1u, 0u}) {
        SCOPED_TRACE(length);
        // Each round needs fresh markers, or zeros left by the previous length could pass for this
        // one's fill.
        buf = marked<kRoom>();
        const Bytes record = pattern(length);
        ASSERT_NO_FATAL_FAILURE(put(c.path, record));

        const int status = c.read(buf.data(), c.size);
        if (c.short_refused) {
            EXPECT_EQ(-EIO, status);
        } else {
            EXPECT_EQ(0, status);
            Bytes expected = record;
            // The expected bytes are the record and then zeros: a one-byte record read with size 4
            // gives 10 00 00 00.
            expected.resize(c.size, 0);
            EXPECT_EQ(hex(expected.data(), c.size), head());
        }
        expect_untouched_past_record();
    }
}

TEST_P(SizedRecord, MissingRecordIsNoEntryAndZeros) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();

    // Nothing is put first: the record is absent because each earlier test's TearDown() removed
    // its own.
    EXPECT_EQ(-ENOENT, c.read(buf.data(), c.size));
    // Two hex digits stand for each byte, hence twice the size in zeros.
    EXPECT_EQ(std::string(2 * c.size, '0'), head());
    expect_untouched_past_record();
}

TEST_P(SizedRecord, FolderInPlaceOfRecordIsRefusedWithZeros) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(put_folder(c.path));

    EXPECT_EQ(-EISDIR, c.read(buf.data(), c.size));
    EXPECT_EQ(std::string(2 * c.size, '0'), head());
    expect_untouched_past_record();
}

// A FIFO has no writer to wait for and reports no size: it reads at once as an empty record. The
// read is made by a child under an alarm, so that a reader that waits fails instead of hanging.
TEST_P(SizedRecord, FifoInPlaceOfRecordReadsAsEmptyAtOnce) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(put_fifo(c.path));
    // The child's buffer is its own copy, so it checks the result itself and reports through its
    // exit status, where 0 means both checks passed.
    constexpr int kWrongResult = 1, kStrayBytes = 2;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGALRM's default action kills the child, so a reader that waits shows up in the parent
        // as WIFEXITED being false.
        alarm(5);
        if (c.read(buf.data(), c.size) != (c.short_refused ? -EIO : 0)) {
            _exit(kWrongResult);
        }
        // _exit() ends the child without running exit handlers or flushing output buffers
        // inherited from the parent.
        _exit(head() == std::string(2 * c.size, '0') && buf[c.size] == kMarker ? 0 : kStrayBytes);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the reader did not return: it waited for a writer";
    EXPECT_NE(kWrongResult, WEXITSTATUS(status)) << "not " << (c.short_refused ? "-EIO" : "0");
    EXPECT_NE(kStrayBytes, WEXITSTATUS(status)) << "the buffer is not all zeros";
}

TEST_P(SizedRecord, WrongLengthTouchesNothing) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(put(c.path, pattern(c.size)));

    // A valid record is in place, so only the length can be the cause of refusal. The large values
    // lie on both sides of the sign bit and far exceed buf.
    for (uint32_t len : {c.size - 1, c.size + 1, 0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(-EFBIG, c.read(buf.data(), len)) << "len " << len;
    }
    EXPECT_EQ(marked<kRoom>(), buf);
}

TEST_P(SizedRecord, NullBufferIsInvalidWhateverTheLength) {
    if (!writes_here()) {
        return;
    }
    const RecordCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(put(c.path, pattern(c.size)));

    EXPECT_EQ(-EINVAL, c.read(nullptr, c.size));
    // With a buffer this length gives -EFBIG, so the null check has to come before the length
    // check.
    EXPECT_EQ(-EINVAL, c.read(nullptr, c.size + 1));
    EXPECT_EQ(-EINVAL, c.read(nullptr, 0));
}

// Whatever /nvram holds for the record, or nothing: the reader delivers what read_file does with
// the record's size as capacity, zero-filled behind a shorter record, and refuses other lengths.
TEST_P(SizedRecord, ReadOnlyAgreesWithReadFile) {
    const RecordCase &c = GetParam();
    // Starts as zeros because read_file() fills only what the file holds: the rest then matches
    // the reader's zero fill, as does the whole array when the record is missing.
    std::array<uint8_t, kRoom> direct{};
    uint32_t count = c.size;
    int expected = read_file(c.path, direct.data(), &count);
    // read_file() accepts a short record and lowers count to its size, so the refusal that some
    // readers add has to be worked out here.
    if (expected == 0 && c.short_refused && count != c.size) {
        expected = -EIO;
    }

    ASSERT_EQ(expected, c.read(buf.data(), c.size)) << c.path;
    // After other failures the buffer's contents are not compared, only the status.
    if (expected == 0 || expected == -ENOENT) {
        EXPECT_EQ(hex(direct.data(), c.size), head());
    }
    expect_untouched_past_record();
    for (uint32_t len : {c.size - 1, c.size + 1}) {
        auto untouched = marked<kRoom>();
        EXPECT_EQ(-EFBIG, c.read(untouched.data(), len)) << "len " << len;
        EXPECT_EQ(marked<kRoom>(), untouched);
    }
}

INSTANTIATE_TEST_CASE_P(Readers, SizedRecord,
                        testing::ValuesIn(rodevirevi_test::kSizedRecordReaders));

constexpr char kPinPath[] = "/nvram/prdid/pin";

struct PinCase {
    const char *name;
    bool has_record;  // false: no record at all
    Bytes record;
    int status;
    bool has_word;  // whether the word's memory afterwards is defined
    // Read only when has_word is true, and then it must hold four bytes.
    Bytes word;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const PinCase &c, std::ostream *os) {
    *os << c.name;
}

class DevicePin : public IdentityStore, public testing::WithParamInterface<PinCase> {};

TEST_P(DevicePin, StoresTheRecordInFileOrder) {
    if (!writes_here()) {
        return;
    }
    const PinCase &c = GetParam();
    if (c.has_record) {
        ASSERT_NO_FATAL_FAILURE(put(kPinPath, c.record));
    }
    // Starts nonzero, so the cases that expect zeros pass only if the call stores them.
    uint32_t pin = 0xA5A5A5A5;

    ASSERT_EQ(c.status, get_device_pin(&pin));
    if (c.has_word) {
        // Compares the word's bytes in memory rather than its value, so the expectation holds for
        // either byte order.
        EXPECT_EQ(hex(c.word.data(), 4), hex(reinterpret_cast<const uint8_t *>(&pin), 4));
    }
}

INSTANTIATE_TEST_CASE_P(
    Records, DevicePin,
    testing::Values(PinCase{"Full", true, Bytes{1, 2, 3, 4}, 0, true, Bytes{1, 2, 3, 4}},
                    PinCase{"Short", true, Bytes{1, 2}, 0, true, Bytes{1, 2, 0, 0}},
                    PinCase{"Empty", true, Bytes{}, 0, true, Bytes{0, 0, 0, 0}},
                    PinCase{"Missing", false, Bytes{}, -ENOENT, true, Bytes{0, 0, 0, 0}},
                    PinCase{"TooLong", true, Bytes{1, 2, 3, 4, 5}, -EFBIG, false, Bytes{}}));

TEST_F(IdentityStore, PinIsLittleEndianValueOnALittleEndianDevice) {
    if (!writes_here()) {
        return;
    }
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    return rodevirevi_test::not_run("big-endian target");
#endif
    ASSERT_NO_FATAL_FAILURE(put(kPinPath, Bytes{1, 2, 3, 4}));
    uint32_t pin = 0;

    ASSERT_EQ(0, get_device_pin(&pin));
    // The file's first byte is the lowest: 1 + (2 << 8) + (3 << 16) + (4 << 24).
    EXPECT_EQ(0x04030201u, pin);
}

TEST_F(IdentityStore, PinRejectsNull) {
    if (!writes_here()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(put(kPinPath, Bytes{1, 2, 3, 4}));
    EXPECT_EQ(-EINVAL, get_device_pin(nullptr));
}

// Writes nothing and so skips writes_here(). Whatever the record is, the status must match
// read_file() with a capacity of 4.
TEST_F(IdentityStore, ReadOnlyPinAgreesWithReadFile) {
    uint8_t direct[4] = {};
    uint32_t count = sizeof direct;
    const int expected = read_file(kPinPath, direct, &count);
    uint32_t pin = 0xA5A5A5A5;

    ASSERT_EQ(expected, get_device_pin(&pin));
    // A missing record is compared too: direct is still all zeros then, and pin must have become
    // zero.
    if (expected == 0 || expected == -ENOENT) {
        EXPECT_EQ(hex(direct, 4), hex(reinterpret_cast<const uint8_t *>(&pin), 4));
    }
}

}  // namespace
