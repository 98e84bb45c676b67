// None of the library's functions may allocate, on success or failure: a caller may use them
// where the heap is not to be touched, and the C library's stdio, for one, would allocate on our
// behalf. The allocator's entry points are counted for the whole process (allocation_counter.c),
// so the property and secure-service stand-ins, allocation-free themselves, count too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_counter.h"
#include "rodevirevi.h"
#include "test_support.h"

namespace {

using rodevirevi_test::set_property;

// A file of the identity store that the suite creates before its cases and removes after them.
// `size` is the full length the matching getter expects, so each record is read whole: a shorter
// /nvram/boardid/bsn, for one, would make get_bsn return -EIO.
struct Record {
    const char *path;
    size_t size;
};

const Record kRecords[] = {
    {"/nvram/boardid/bsn", 11},         {"/nvram/boardid/jdm_bsn", 64},
    {"/nvram/boardid/macaddressbt", 6}, {"/nvram/boardid/macaddresswlan", 6},
    {"/nvram/prdid/imei", 15},          {"/nvram/prdid/imei_2", 15},
    {"/nvram/prdid/meid", 14},          {"/nvram/prdid/pin", 4},
};
// Written by the write_file case rather than by the suite's set-up, so it is not in kRecords and
// has to be removed separately.
constexpr char kWritten[] = "/nvram/prdid/written";

// Each call keeps its buffers on the stack, so that nothing but the call itself runs between
// the two counts.
struct Call {
    // Also becomes the test's name, so labels must still differ once their punctuation has been
    // turned into underscores.
    const char *what;
    int (*run)();
    // What `run` must return: 0 or a negative errno, except for write_file, which gives the bytes
    // written and 0 on failure.
    int status;
};

void PrintTo(const Call &c, std::ostream *os) {
    *os << c.what;
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// Call. Each runs twice, so a call must give the same result again after its first run; write_file
// simply writes the same three bytes over. Buffer sizes pick the path taken: "quarra" needs 7
// bytes with its NUL, so 8 hold it and 4 do not.
const Call kCalls[] = {
    {"get_device_property",
     [] {
         char value[PROPERTY_VALUE_MAX + 1];
         return get_device_property("ro.boot.binfo.product", value, sizeof value);
     },
     0},
    {"get_device_property, small buffer",
     [] {
         char value[8];
         return get_device_property("ro.boot.binfo.product", value, sizeof value);
     },
     0},
    {"get_device_property, too long a value",
     [] {
         char value[4];
         return get_device_property("ro.boot.binfo.product", value, sizeof value);
     },
     -ENOMEM},
    {"get_device_property_hex",
     [] {
         // The 80 digits set for this key decode to 40 bytes, which fit here; the 8 bytes of the
         // next case have room for only 16 digits.
         uint8_t out[64];
         return get_device_property_hex("ro.boot.binfo.processor_id", out, sizeof out);
     },
     0},
    {"get_device_property_hex, too long a text",
     [] {
         uint8_t out[8];
         return get_device_property_hex("ro.boot.binfo.processor_id", out, sizeof out);
     },
     -ENOMEM},
    {"read_file",
     [] {
         uint8_t buf[64];
         uint32_t len = sizeof buf;
         return read_file("/nvram/prdid/imei", buf, &len);
     },
     0},
    {"read_file, missing",
     [] {
         uint8_t buf[64];
         uint32_t len = sizeof buf;
         return read_file("/nvram/prdid/absent", buf, &len);
     },
     -ENOENT},
    {"read_file, too large",
     [] {
         uint8_t buf[4];
         uint32_t len = sizeof buf;
         return read_file("/nvram/prdid/imei", buf, &len);
     },
     -EFBIG},
    {"read_file, a directory",
     [] {
         uint8_t buf[4];
         uint32_t len = sizeof buf;
         return read_file("/nvram/prdid", buf, &len);
     },
     -EISDIR},
    {"write_file",
     [] {
         const uint8_t data[] = {1, 2, 3};
         return write_file(kWritten, data, sizeof data);
     },
     3},
    {"write_file, no such folder",
     [] {
         const uint8_t data[] = {1, 2, 3};
         return write_file("/nvram/absent/written", data, sizeof data);
     },
     0},
    {"get_product",
     [] {
         char buf[PROPERTY_VALUE_MAX];
         return get_product(buf, sizeof buf);
     },
     0},
    {"get_product, too small",
     [] {
         char buf[2];
         return get_product(buf, sizeof buf);
     },
     -ENOMEM},
    {"get_variant",
     [] {
         char buf[PROPERTY_VALUE_MAX];
         return get_variant(buf, sizeof buf);
     },
     0},
    {"get_proc_id",
     [] {
         uint8_t out[40];
         return get_proc_id(out, sizeof out);
     },
     0},
    {"device_is_secure",
     [] {
         int secure = 0;
         return device_is_secure(&secure);
     },
     0},
    {"get_bsn",
     [] {
         uint8_t buf[11];
         return get_bsn(buf, sizeof buf);
     },
     0},
    {"get_jbsn",
     [] {
         uint8_t buf[64];
         return get_jbsn(buf, sizeof buf);
     },
     0},
    {"get_bt_mac",
     [] {
         uint8_t buf[6];
         return get_bt_mac(buf, sizeof buf);
     },
     0},
    {"get_wlan_mac",
     [] {
         uint8_t buf[6];
         return get_wlan_mac(buf, sizeof buf);
     },
     0},
    {"get_imei",
     [] {
         uint8_t buf[15];
         return get_imei(buf, sizeof buf);
     },
     0},
    {"get_imei2",
     [] {
         uint8_t buf[15];
         return get_imei2(buf, sizeof buf);
     },
     0},
    {"get_meid",
     [] {
         uint8_t buf[14];
         return get_meid(buf, sizeof buf);
     },
     0},
    {"get_device_pin",
     [] {
         uint32_t pin = 0;
         return get_device_pin(&pin);
     },
     0},
    {"get_rand",
     [] {
         uint8_t buf[32];
         return get_rand(buf, sizeof buf);
     },
     0},
};

class NoHeap : public testing::TestWithParam<Call> {
  protected:
    // Runs once before the first case. Without RODEVIREVI_DEVICE_ROOT set to 1 it returns before
    // touching the disk, and `prepared_` stays false, which fails every NoHeap case in SetUp and
    // also keeps TearDownTestSuite from deleting anything under /nvram.
    static void SetUpTestSuite() {
        const char *root = getenv("RODEVIREVI_DEVICE_ROOT");
        if (root == nullptr || strcmp(root, "1") != 0) {
            return;
        }
        mkdir("/nvram/boardid", 0755);
        mkdir("/nvram/prdid", 0755);
        for (const Record &record : kRecords) {
            const int fd = open(record.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const std::string bytes(record.size, '7');
            if (fd >= 0) {
                // A short write counts as a failure too, and &= keeps one bad record from being
                // masked by later good ones.
                records_ok_ &=
                    write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
                close(fd);
            } else {
                records_ok_ = false;
            }
        }
        set_property("ro.boot.binfo.product", "quarra");
        set_property("ro.boot.binfo.variant", "quarra_eu");
        set_property("ro.boot.binfo.processor_id", std::string(80, 'c'));
        set_property("ro.boot.binfo.zazi_rovozuzu", "false");
        // Set even when a record failed, so that the files that were made are still removed and
        // SetUp can report the failed write as its own error.
        prepared_ = true;
    }

    static void TearDownTestSuite() {
        if (!prepared_) {
            return;
        }
        for (const Record &record : kRecords) {
            unlink(record.path);
        }
        // Must go before the rmdir calls, which remove only empty folders.
        unlink(kWritten);
        rmdir("/nvram/boardid");
        rmdir("/nvram/prdid");
    }

    void SetUp() override {
        ASSERT_TRUE(prepared_) << "writes records under /nvram, so it runs only in a device root: "
                                  "run through tests/with-device-root.sh";
        ASSERT_TRUE(records_ok_) << "could not write the records";
    }

    static bool prepared_;
    static bool records_ok_;
};

bool NoHeap::prepared_ = false;
bool NoHeap::records_ok_ = true;

TEST_P(NoHeap, CallAllocatesNothing) {
    const Call &call = GetParam();
    // Twice: the first call of a function may differ from the rest, and neither may allocate.
    for (int round = 0; round < 2; ++round) {
        // Only the call sits between the two readings; the checks come afterwards because
        // GoogleTest may allocate while it evaluates and reports them.
        const unsigned long before = allocation_calls();
        const int status = call.run();
        const unsigned long after = allocation_calls();

        // Shows that the case took its intended path: a call that gave up early could also
        // allocate nothing.
        EXPECT_EQ(call.status, status) << "round " << round;
        // Calls to free are counted as well, so a malloc and free pair inside a call gives 2
        // instead of cancelling out.
        EXPECT_EQ(0u, after - before) << "allocator calls in round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, NoHeap, testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<Call> &param_info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name. Each run of other characters becomes one
                             // underscore, so "read_file, too large" gives read_file_too_large:
                             // the comma adds the underscore and the space after it adds nothing.
                             std::string name;
                             for (const char *c = param_info.param.what; *c != '\0'; ++c) {
                                 if (isalnum(static_cast<unsigned char>(*c)) || *c == '_') {
                                     name += *c;
                                 } else if (!name.empty() && name.back() != '_') {
                                     name += '_';
                                 }
                             }
                             return name;
                         });

// The counter must see allocations at all, or every count above would be zero for nothing.
TEST(AllocationCounter, SeesTheHeapBeingUsed) {
    const unsigned long before = allocation_calls();
    // volatile keeps the compiler from dropping a malloc whose block is freed unused, which would
    // leave nothing to count.
    void *volatile block = malloc(16);
    free(block);
    EXPECT_EQ(2u, allocation_calls() - before);
}

}  // namespace
