/*
 * Checks that get_rand refuses a null buffer, writes exactly the bytes asked for, and fills a
 * large request to its end. Marker bytes past the request show a stray write.
 */
#include <secure_service.h>

#include <type_traits>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

using rodevirevi_test::hex;
using rodevirevi_test::kMarker;
using rodevirevi_test::marked;

static_assert(std::is_same_v<decltype(get_rand), decltype(ss_get_rand)>,
              "get_rand must keep the secure service's parameter list");

TEST(GetRand, NullBufferIsRefusedWithMinusOne) {
    EXPECT_EQ(-1, get_rand(nullptr, 16));
    EXPECT_EQ(-1, get_rand(nullptr, 0));
}

TEST(GetRand, FillsExactlyTheBytesAsked) {
    auto a = marked<257>();
    auto b = marked<257>();
    ASSERT_EQ(0, get_rand(a.data(), 256));
    ASSERT_EQ(0, get_rand(b.data(), 256));
    // Two random draws of 256 bytes are in effect never equal, so a match means that the buffers
    // kept their marker or got constant bytes.
    EXPECT_NE(hex(a.data(), 256), hex(b.data(), 256));
    EXPECT_EQ(kMarker, a[256]);
    EXPECT_EQ(kMarker, b[256]);
}

TEST(GetRand, ZeroLengthWritesNothing) {
    auto buf = marked<4>();
    EXPECT_EQ(0, get_rand(buf.data(), 0));
    EXPECT_EQ(marked<4>(), buf);
}

// Large requests come back from the kernel in pieces; all of them must be filled.
TEST(GetRand, LargeRequestIsFilledWhole) {
    std::vector<uint8_t> buf(1 << 20, 0);
    ASSERT_EQ(0, get_rand(buf.data(), static_cast<uint32_t>(buf.size())));
    size_t zeros = 0;
    for (size_t i = buf.size() - 4096; i < buf.size(); ++i) {
        zeros += buf[i] == 0;
    }
    // About one random byte in 256 is zero, some 16 in these 4096, so 64 leaves ample room for
    // chance.
    EXPECT_LT(zeros, 64u) << "the tail of the buffer was not filled";
}

}  // namespace
