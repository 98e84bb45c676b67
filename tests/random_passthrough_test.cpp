// Stands in for the secure service inside this program, so that the test sees exactly what the
// library hands over and hands back.
#include <secure_service.h>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

struct Call {
    int count = 0;
    uint8_t *buf = nullptr;
    uint32_t len = 0;
};

Call last_call;
int next_result = 0;

}  // namespace

extern "C" int ss_get_rand(uint8_t *buf, uint32_t len) {
    last_call.count++;
    last_call.buf = buf;
    last_call.len = len;
    return next_result;
}

namespace {

class GetRandPassThrough : public testing::Test {
  protected:
    void SetUp() override {
        last_call = Call{};
    }
};

TEST_F(GetRandPassThrough, NullBufferNeverReachesTheService) {
    EXPECT_EQ(-1, get_rand(nullptr, 8));
    EXPECT_EQ(0, last_call.count);
}

TEST_F(GetRandPassThrough, ArgumentsAndResultsTravelUntouched) {
    uint8_t byte = 0;
    for (uint32_t len : {0u, 1u, 40u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        for (int result : {0, -1, -5, -22, 1, 2147483647, -2147483647 - 1}) {
            next_result = result;
            EXPECT_EQ(result, get_rand(&byte, len));
            EXPECT_EQ(&byte, last_call.buf);
            EXPECT_EQ(len, last_call.len);
        }
    }
    EXPECT_EQ(35, last_call.count);
}

}  // namespace
