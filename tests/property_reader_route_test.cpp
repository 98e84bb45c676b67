// The text queries and the secure-mode query reach the property service only through
// get_device_property(), the reader every caller may use. This program puts a property_get() of
// its own in front of the service's: the service is a library of its own, so the library's calls
// to it come here, and each notes the exported function it was called from before it hands the
// call on. A query that went around the reader would show as a call from elsewhere.
#include <cutils/properties.h>
#include <dlfcn.h>

#include <cerrno>
#include <string>
#include <vector>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

struct ServiceCall {
    std::string key;
    std::string caller;  // the exported function the call returns into, or "" for none
    const char *value;   // where the service was asked to write
};

std::vector<ServiceCall> service_calls;

using PropertyGet = int (*)(const char *, char *, const char *);

// The exported function of the library (or of any object) whose code holds `address`. The loader
// names a function only for an address within its extent.
std::string function_at(const void *address) {
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) {
        return "";
    }
    return info.dli_sname;
}

}  // namespace

extern "C" int property_get(const char *key, char *value, const char *default_value) {
    static const auto service = reinterpret_cast<PropertyGet>(dlsym(RTLD_NEXT, "property_get"));
    service_calls.push_back({key, function_at(__builtin_return_address(0)), value});
    return service(key, value, default_value);
}

namespace {

using rodevirevi_test::hex;
using rodevirevi_test::set_property;

class PropertyReaderRoute : public testing::Test {
  protected:
    void SetUp() override {
        set_property("ro.boot.binfo.product", "routed-product");
        set_property("ro.boot.binfo.variant", "routed-variant");
        set_property("ro.boot.binfo.zazi_rovozuzu", "false");
        set_property("ro.boot.binfo.processor_id", "0102");
        service_calls.clear();
    }

    // The one call the query made of the service, for `key`, from `caller`.
    static void expect_one_call(const std::string &key, const std::string &caller) {
        ASSERT_EQ(1u, service_calls.size());
        EXPECT_EQ(key, service_calls[0].key);
        EXPECT_EQ(caller, service_calls[0].caller);
    }
};

// A control: the attribution tells the library's functions apart, and the reader is what it
// names for a direct call.
TEST_F(PropertyReaderRoute, EachCallIsAttributedToTheFunctionItCameFrom) {
    char text[32];
    ASSERT_EQ(0, get_device_property("ro.boot.binfo.product", text, sizeof text));
    expect_one_call("ro.boot.binfo.product", "get_device_property");

    service_calls.clear();
    uint8_t id[40];
    ASSERT_EQ(0, get_proc_id(id, sizeof id));
    EXPECT_EQ("0102", hex(id, 2));
    expect_one_call("ro.boot.binfo.processor_id", "get_device_property_hex");
}

TEST_F(PropertyReaderRoute, TextQueriesGoThroughTheReader) {
    char buf[32];
    ASSERT_EQ(0, get_product(buf, sizeof buf));
    EXPECT_STREQ("routed-product", buf);
    expect_one_call("ro.boot.binfo.product", "get_device_property");

    service_calls.clear();
    ASSERT_EQ(0, get_variant(buf, sizeof buf));
    EXPECT_STREQ("routed-variant", buf);
    expect_one_call("ro.boot.binfo.variant", "get_device_property");
}

// With room for the longest value, the caller's own buffer goes through the reader to the
// service, which writes the value straight into it.
TEST_F(PropertyReaderRoute, TextQueriesPassARoomyCallersBufferOn) {
    char buf[PROPERTY_VALUE_MAX + 8];
    ASSERT_EQ(0, get_product(buf, sizeof buf));
    EXPECT_STREQ("routed-product", buf);
    expect_one_call("ro.boot.binfo.product", "get_device_property");
    EXPECT_EQ(static_cast<const void *>(buf), static_cast<const void *>(service_calls[0].value));
}

TEST_F(PropertyReaderRoute, SecureModeGoesThroughTheReader) {
    int secure = -1;
    ASSERT_EQ(0, device_is_secure(&secure));
    EXPECT_EQ(1, secure);
    expect_one_call("ro.boot.binfo.zazi_rovozuzu", "get_device_property");
}

// The reader's refusal of a value that does not fit comes back unchanged, and nothing it was
// handed is left behind.
TEST_F(PropertyReaderRoute, AFailureOfTheReaderIsPassedUp) {
    char text[8];
    EXPECT_EQ(-ENOMEM, get_product(text, sizeof text));
    EXPECT_EQ(std::string(16, '0'), hex(reinterpret_cast<uint8_t *>(text), sizeof text));
    expect_one_call("ro.boot.binfo.product", "get_device_property");
}

}  // namespace
