// The text queries and the secure-mode query reach the property service only through
// get_device_property(), the reader every caller may use. This
// program puts a reader of its own in that function's place, which answers from a table here and
// never from the property service, so a query that went around it would read the service's
// empty properties instead.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

struct Answer {
    const char *key;
    const char *value;
};

const Answer kAnswers[] = {
    {"ro.boot.binfo.product", "routed-product"},
    {"ro.boot.binfo.variant", "routed-variant"},
    {"ro.boot.binfo.zazi_rovozuzu", "false"},
};

struct Request {
    std::string key;
    int len;
};

std::vector<Request> requests;
// When not 0, what the reader reports for every key, having filled the buffer with digits.
int failure = 0;

}  // namespace

extern "C" int get_device_property(const char *name, char *value, int len) {
    requests.push_back({name, len});
    if (failure != 0) {
        // A failing reader may leave anything behind; the caller must not use it.
        memset(value, 'f', static_cast<size_t>(len));
        return failure;
    }
    for (const Answer &answer : kAnswers) {
        if (strcmp(answer.key, name) != 0) {
            continue;
        }
        strncpy(value, answer.value, static_cast<size_t>(len));
        return 0;
    }
    memset(value, 0, static_cast<size_t>(len));
    return 0;
}

namespace {

using rodevirevi_test::hex;

class PropertyReaderRoute : public testing::Test {
  protected:
    void SetUp() override {
        requests.clear();
        failure = 0;
    }

    // The one request the query made of the reader, as key and capacity.
    static void expect_one_request(const std::string &key, int len) {
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(key, requests[0].key);
        EXPECT_EQ(len, requests[0].len);
    }
};

TEST_F(PropertyReaderRoute, TextQueriesPassTheCallersBuffer) {
    char buf[32];
    ASSERT_EQ(0, get_product(buf, sizeof buf));
    EXPECT_STREQ("routed-product", buf);
    expect_one_request("ro.boot.binfo.product", sizeof buf);

    requests.clear();
    ASSERT_EQ(0, get_variant(buf, sizeof buf));
    EXPECT_STREQ("routed-variant", buf);
    expect_one_request("ro.boot.binfo.variant", sizeof buf);
}

TEST_F(PropertyReaderRoute, SecureModeReadsAValueBuffer) {
    int secure = -1;
    ASSERT_EQ(0, device_is_secure(&secure));
    EXPECT_EQ(1, secure);
    expect_one_request("ro.boot.binfo.zazi_rovozuzu", 93);
}

// Whatever the reader reports comes back unchanged, and nothing it left behind is compared or
// handed on.
TEST_F(PropertyReaderRoute, AFailureOfTheReaderIsPassedUp) {
    failure = -EIO;
    int secure = -1;
    EXPECT_EQ(-EIO, device_is_secure(&secure));
    EXPECT_EQ(-1, secure);
    char text[8];
    EXPECT_EQ(-EIO, get_product(text, sizeof text));
    EXPECT_EQ(std::string(16, '0'), hex(reinterpret_cast<uint8_t *>(text), sizeof text));
}

}  // namespace
