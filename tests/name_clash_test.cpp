// A program may have functions of its own under the names of the library's primitives: read_file
// above all is a common name for a helper. The program's calls reach its own functions, and the
// library's queries reach the library's, so they still give the device's values. Run on the sample
// device, whose records and properties the test reads by other means to compare.
#include <cutils/properties.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

// What the program's own functions deliver, which no device holds.
constexpr char kOwnDigits[] = "999999999999999";
constexpr char kOwnText[] = "hijacked";
constexpr uint8_t kOwnByte = 0xEE;

struct OwnCalls {
    int read_file = 0;
    int get_device_property = 0;
    int get_device_property_hex = 0;
};

OwnCalls own_calls;

}  // namespace

// The program's own functions, exported as the loader sees them, so that any reference to these
// names that the loader resolves comes here.
extern "C" int read_file(const char *, void *buf, uint32_t *len) {
    own_calls.read_file++;
    const uint32_t n = std::min<uint32_t>(*len, sizeof kOwnDigits - 1);
    memcpy(buf, kOwnDigits, n);
    *len = n;
    return 0;
}

extern "C" int get_device_property(const char *, char *value, int len) {
    own_calls.get_device_property++;
    strncpy(value, kOwnText, static_cast<size_t>(len));
    return 0;
}

extern "C" int get_device_property_hex(const char *, uint8_t *out, uint32_t len) {
    own_calls.get_device_property_hex++;
    memset(out, kOwnByte, len);
    return 0;
}

namespace {

using rodevirevi_test::hex;
using Bytes = std::vector<uint8_t>;

Bytes file_bytes(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string property(const char *key) {
    char value[PROPERTY_VALUE_MAX];
    property_get(key, value, nullptr);
    return value;
}

class NameClash : public testing::Test {
  protected:
    void SetUp() override {
        own_calls = OwnCalls{};
    }

    // The library's queries made no call of the program's functions.
    static void expect_no_own_calls() {
        EXPECT_EQ(0, own_calls.read_file);
        EXPECT_EQ(0, own_calls.get_device_property);
        EXPECT_EQ(0, own_calls.get_device_property_hex);
    }
};

// What made the queries give the program's bytes: a lookup by name finds the program's function
// first, though the library defines its own.
TEST_F(NameClash, TheLoaderFindsTheProgramsFunctionsFirst) {
    void *library = dlopen("librodevirevi.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library) << dlerror();
    const struct {
        const char *name;
        void *own;
    } kNames[] = {
        {"read_file", reinterpret_cast<void *>(&read_file)},
        {"get_device_property", reinterpret_cast<void *>(&get_device_property)},
        {"get_device_property_hex", reinterpret_cast<void *>(&get_device_property_hex)},
    };
    for (const auto &name : kNames) {
        SCOPED_TRACE(name.name);
        EXPECT_EQ(name.own, dlsym(RTLD_DEFAULT, name.name));
        void *libraries = dlsym(library, name.name);
        EXPECT_NE(nullptr, libraries);
        EXPECT_NE(name.own, libraries);
    }
    dlclose(library);
}

TEST_F(NameClash, TheProgramsCallsReachItsOwnFunctions) {
    uint8_t buf[15];
    uint32_t len = sizeof buf;
    ASSERT_EQ(0, read_file("/nvram/prdid/imei", buf, &len));
    EXPECT_EQ(std::string(kOwnDigits), std::string(reinterpret_cast<char *>(buf), len));

    char text[16];
    ASSERT_EQ(0, get_device_property("ro.boot.binfo.product", text, sizeof text));
    EXPECT_STREQ(kOwnText, text);

    uint8_t out[4];
    ASSERT_EQ(0, get_device_property_hex("ro.boot.binfo.processor_id", out, sizeof out));
    EXPECT_EQ("eeeeeeee", hex(out, sizeof out));

    EXPECT_EQ(1, own_calls.read_file);
    EXPECT_EQ(1, own_calls.get_device_property);
    EXPECT_EQ(1, own_calls.get_device_property_hex);
}

using RecordQuery = rodevirevi_test::SizedRecordReader;

class RecordQueryUnderNameClash : public NameClash,
                                  public testing::WithParamInterface<RecordQuery> {};

// Each record reader reaches the library's read_file, which reads the record itself.
TEST_P(RecordQueryUnderNameClash, DeliversTheDevicesRecord) {
    const RecordQuery &q = GetParam();
    Bytes record = file_bytes(q.path);
    ASSERT_FALSE(record.empty()) << q.path << " is missing on the sample device";
    record.resize(q.size, 0);
    Bytes buf(q.size);

    ASSERT_EQ(0, q.read(buf.data(), q.size));
    EXPECT_EQ(hex(record.data(), q.size), hex(buf.data(), q.size));
    expect_no_own_calls();
}

INSTANTIATE_TEST_SUITE_P(Readers, RecordQueryUnderNameClash,
                         testing::ValuesIn(rodevirevi_test::kSizedRecordReaders),
                         [](const testing::TestParamInfo<RecordQuery> &p) {
                             return std::string(p.param.name);
                         });

TEST_F(NameClash, PinReaderDeliversTheDevicesRecord) {
    const Bytes record = file_bytes("/nvram/prdid/pin");
    ASSERT_EQ(4u, record.size());
    uint32_t pin = 0;

    ASSERT_EQ(0, get_device_pin(&pin));
    EXPECT_EQ(hex(record.data(), 4), hex(reinterpret_cast<const uint8_t *>(&pin), 4));
    expect_no_own_calls();
}

// The text and secure-mode queries reach the library's get_device_property.
TEST_F(NameClash, BootTextQueriesDeliverTheDevicesProperties) {
    const std::string product = property("ro.boot.binfo.product");
    const std::string variant = property("ro.boot.binfo.variant");
    ASSERT_FALSE(product.empty());
    ASSERT_FALSE(variant.empty());
    char buf[PROPERTY_VALUE_MAX];

    ASSERT_EQ(0, get_product(buf, sizeof buf));
    EXPECT_EQ(product, buf);
    ASSERT_EQ(0, get_variant(buf, sizeof buf));
    EXPECT_EQ(variant, buf);
    // Room for less than the longest value takes the reader's other path.
    ASSERT_EQ(0, get_product(buf, static_cast<uint32_t>(product.size() + 1)));
    EXPECT_EQ(product, buf);

    int secure = -1;
    ASSERT_EQ(0, device_is_secure(&secure));
    EXPECT_EQ(property("ro.boot.binfo.zazi_rovozuzu") == "false" ? 1 : 0, secure);
    expect_no_own_calls();
}

// The processor id reaches the library's get_device_property_hex.
TEST_F(NameClash, ProcessorIdDeliversTheDevicesProperty) {
    std::string digits = property("ro.boot.binfo.processor_id");
    ASSERT_EQ(80u, digits.size());
    std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
        return static_cast<char>(tolower(static_cast<unsigned char>(c)));
    });
    uint8_t out[40];

    ASSERT_EQ(0, get_proc_id(out, sizeof out));
    EXPECT_EQ(digits, hex(out, sizeof out));
    expect_no_own_calls();
}

}  // namespace
