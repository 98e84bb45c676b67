/*
 * Checks the text queries, the processor id decoder and device_is_secure by setting a property and
 * reading it back through the library. Tests that depend on a property set it first, so none
 * relies on what an earlier case left. Output buffers start out filled with kMarker and are mostly
 * longer than the length passed, so a write past the end shows as a lost marker, and a rejected
 * call as a buffer still fully marked.
 */
#include <climits>
#include <cstring>
#include <string>

#include "rodevirevi.h"
#include "test_support.h"

namespace {

using rodevirevi_test::hex;
using rodevirevi_test::kMarker;
using rodevirevi_test::marked;
using rodevirevi_test::set_property;

using TextQuery = int (*)(char *, uint32_t);

struct TextQueryCase {
    const char *name;
    TextQuery query;
    const char *key;
};

// Names the case in test output; otherwise GoogleTest dumps its bytes, padding included.
void PrintTo(const TextQueryCase &c, std::ostream *os) {
    *os << c.name;
}

class BootText : public testing::TestWithParam<TextQueryCase> {
  protected:
    // Built anew for each test, so it starts out all markers and a byte the call did not write can
    // be told from one it zeroed.
    std::array<uint8_t, 16> buf = marked<16>();
    char *text() {
        return reinterpret_cast<char *>(buf.data());
    }
};

TEST_P(BootText, DeliversTheTerminatedValue) {
    set_property(GetParam().key, "xyz");
    ASSERT_EQ(0, GetParam().query(text(), 4));
    // Four bytes, so the literal's own NUL is compared too.
    EXPECT_EQ(0, memcmp("xyz", text(), 4));
    EXPECT_EQ(kMarker, buf[4]);
}

TEST_P(BootText, PadsAShortValueWithNuls) {
    set_property(GetParam().key, "xyz");
    ASSERT_EQ(0, GetParam().query(text(), 8));
    EXPECT_EQ(0, memcmp("xyz\0\0\0\0\0", text(), 8));
    EXPECT_EQ(kMarker, buf[8]);
}

TEST_P(BootText, ValueThatDoesNotFitLeavesZeros) {
    set_property(GetParam().key, "xyz");
    for (uint32_t len : {3u, 1u}) {
        SCOPED_TRACE(len);
        // The pass before zeroed the start of the buffer, so it is marked again; old zeros would
        // otherwise pass for new ones.
        buf = marked<16>();
        ASSERT_EQ(-ENOMEM, GetParam().query(text(), len));
        EXPECT_EQ(std::string(2 * len, '0'), hex(buf.data(), len));
        EXPECT_EQ(kMarker, buf[len]);
    }
}

// The longest value a property holds, 91 characters: 91 bytes of room leave no place for its
// terminator and must be all zero afterwards, 92 bytes hold it.
TEST_P(BootText, LongestValueNeedsNinetyTwoBytes) {
    const std::string longest(91, 'v');
    set_property(GetParam().key, longest);
    auto room = marked<93>();
    char *text = reinterpret_cast<char *>(room.data());

    ASSERT_EQ(-ENOMEM, GetParam().query(text, 91));
    EXPECT_EQ(std::string(2 * 91, '0'), hex(room.data(), 91));
    EXPECT_EQ(kMarker, room[91]);

    // `text` stays valid, since assigning to a std::array overwrites its bytes in place.
    room = marked<93>();
    ASSERT_EQ(0, GetParam().query(text, 92));
    EXPECT_EQ(longest + '\0', std::string(text, 92));
    EXPECT_EQ(kMarker, room[92]);
}

TEST_P(BootText, AbsentPropertyIsEmpty) {
    set_property(GetParam().key, "");
    ASSERT_EQ(0, GetParam().query(text(), 4));
    EXPECT_EQ("00000000", hex(buf.data(), 4));
}

TEST_P(BootText, RejectsNullBufferAndZeroLength) {
    // A value is set so that a call that failed to reject its arguments would change the buffer,
    // which is compared whole at the end.
    set_property(GetParam().key, "xyz");
    EXPECT_EQ(-EINVAL, GetParam().query(nullptr, 4));
    EXPECT_EQ(-EINVAL, GetParam().query(text(), 0));
    EXPECT_EQ(marked<16>(), buf);
}

// A capacity past INT_MAX is still room enough: it must not become a negative int on the way. At
// INT_MAX itself, the bytes past it keep their markers.
TEST(BootTextCapacity, HugeBufferStillFits) {
    const rodevirevi_test::HugeBuffer huge;
    if (huge.data() == nullptr) {
        GTEST_SKIP() << huge.shortage();
    }
    set_property("ro.boot.binfo.product", "xyz");
    char *text = reinterpret_cast<char *>(huge.data());
    // Just past the first call's INT_MAX bytes, at an index that the second call's capacity does
    // include.
    huge.data()[INT_MAX] = kMarker;

    EXPECT_EQ(0, get_product(text, INT_MAX));
    EXPECT_EQ("78797a0000", hex(huge.data(), 5));
    EXPECT_EQ(0, huge.data()[INT_MAX - 1]);
    EXPECT_EQ(kMarker, huge.data()[INT_MAX]);
    EXPECT_EQ(kMarker, huge.last());

    // INT_MIN's bits: the last byte is the guard.
    EXPECT_EQ(0, get_product(text, huge.kSize - 1));
    EXPECT_EQ("78797a0000", hex(huge.data(), 5));
    // The index INT_MAX, marked above, now lies inside the capacity and must be padding.
    EXPECT_EQ(0, huge.data()[huge.kSize - 2]);
    EXPECT_EQ(kMarker, huge.last());

    EXPECT_EQ(0, get_product(text, huge.kSize));
    EXPECT_EQ("78797a0000", hex(huge.data(), 5));
    EXPECT_EQ(0, huge.last());
}

INSTANTIATE_TEST_SUITE_P(
    Queries, BootText,
    testing::Values(TextQueryCase{"product", get_product, "ro.boot.binfo.product"},
                    TextQueryCase{"variant", get_variant, "ro.boot.binfo.variant"}),
    [](const auto &p) { return std::string(p.param.name); });

constexpr char kProcIdKey[] = "ro.boot.binfo.processor_id";

// Steps through the hex digits by 7, which shares no factor with 16, so all sixteen turn up before
// the text repeats: 07e5c3a18f6d4b29. Adjacent bytes differ, so swapped or shifted ones would
// show.
std::string digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += "0123456789abcdef"[(i * 7) % 16];
    }
    return s;
}

struct ProcIdCase {
    const char *what;
    std::string value;
    int status;
    // All 40 output bytes as 80 lowercase digits, on failure too, because the call clears what it
    // does not fill.
    std::string expected_hex;
};

// Names the case in test output; otherwise GoogleTest dumps its bytes, padding included.
void PrintTo(const ProcIdCase &c, std::ostream *os) {
    *os << c.what;
}

class ProcId : public testing::TestWithParam<ProcIdCase> {};

TEST_P(ProcId, DecodesUpToEightyDigits) {
    const ProcIdCase &c = GetParam();
    SCOPED_TRACE(c.what);
    set_property(kProcIdKey, c.value);
    auto out = marked<41>();

    ASSERT_EQ(c.status, get_proc_id(out.data(), 40));
    EXPECT_EQ(c.expected_hex, hex(out.data(), 40));
    EXPECT_EQ(kMarker, out[40]);
}

// A short text fills from the front: six digits give 3 bytes and leave 37 zero, hence the 74 zeros
// appended. One character over 80 is refused, with the whole output zeroed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcId,
    testing::Values(ProcIdCase{"80 digits", digits(80), 0, digits(80)},
                    ProcIdCase{"upper case", "ABCDEF", 0, "abcdef" + std::string(74, '0')},
                    ProcIdCase{"fewer digits", digits(10), 0, digits(10) + std::string(70, '0')},
                    ProcIdCase{"absent", "", 0, std::string(80, '0')},
                    ProcIdCase{"81 characters", digits(81), -ENOMEM, std::string(80, '0')}));

TEST(ProcIdArguments, NullComesBeforeLengthAndWrongLengthTouchesNothing) {
    set_property(kProcIdKey, digits(80));
    auto out = marked<41>();

    // Length 39 is wrong as well, so -EINVAL shows that the null check comes first.
    EXPECT_EQ(-EINVAL, get_proc_id(nullptr, 39));
    EXPECT_EQ(-EINVAL, get_proc_id(nullptr, 40));
    // 80 is the digit count, easily mistaken for the 40-byte size; 0x80000000 and 0xFFFFFFFF turn
    // negative if handled as int.
    for (uint32_t len : {0u, 1u, 39u, 41u, 80u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(-EFBIG, get_proc_id(out.data(), len)) << len;
    }
    EXPECT_EQ(marked<41>(), out);
}

constexpr char kInsecureKey[] = "ro.boot.binfo.zazi_rovozuzu";

struct SecureCase {
    std::string value;
    int secure;
};

// Names the case in test output; otherwise GoogleTest dumps its bytes, padding included.
void PrintTo(const SecureCase &c, std::ostream *os) {
    *os << '"' << c.value << '"';
}

class DeviceIsSecure : public testing::TestWithParam<SecureCase> {};

TEST_P(DeviceIsSecure, OnlyTheExactWordFalseMeansSecure) {
    set_property(kInsecureKey, GetParam().value);
    // Neither answer, so a call that returned 0 without storing one would fail the check.
    int secure = -1;
    ASSERT_EQ(0, device_is_secure(&secure));
    EXPECT_EQ(GetParam().secure, secure) << "'" << GetParam().value << "'";
}

INSTANTIATE_TEST_SUITE_P(Values, DeviceIsSecure,
                         testing::Values(SecureCase{"false", 1}, SecureCase{"", 0},
                                         SecureCase{"true", 0}, SecureCase{"FALSE", 0},
                                         SecureCase{"false ", 0}, SecureCase{"fals", 0},
                                         SecureCase{"0", 0}));

TEST(DeviceIsSecureArguments, RejectsNull) {
    EXPECT_EQ(-EINVAL, device_is_secure(nullptr));
}

}  // namespace
