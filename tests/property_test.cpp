/*
 * Drives get_device_property() and get_device_property_hex() through tables of values and lengths,
 * then through bad arguments and lengths around 2 GiB. Each test first stores a value under one
 * shared key, then calls a reader on a buffer filled with a marker byte, so a write past the
 * allowed length shows as a lost marker. The two readers differ on a value that is too long: both
 * return -ENOMEM, but the text reader leaves the buffer alone while the hex reader zeroes its
 * `len` bytes.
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

// The cases share this key and its value outlives a test, so each test sets it before reading.
constexpr const char *kKey = rodevirevi_test::kOwnedProperty;

// The longest value a property can hold: PROPERTY_VALUE_MAX is 92 with the terminator.
const std::string k91Chars(91, 'v');

struct TextCase {
    const char *what;
    std::string value;
    // Signed like the reader's own parameter, so that cases can pass negative lengths.
    int len;
    int status;
    std::string expected;  // the first `len` bytes on success; ignored on failure
};

// Names the case in test output; otherwise GoogleTest dumps its bytes, padding included.
void PrintTo(const TextCase &c, std::ostream *os) {
    *os << c.what;
}

class GetDevicePropertyText : public testing::TestWithParam<TextCase> {};

TEST_P(GetDevicePropertyText, FillsAllLenBytesOrLeavesBufferUntouched) {
    const TextCase &c = GetParam();
    SCOPED_TRACE(c.what);
    set_property(kKey, c.value);
    auto buf = marked<128>();

    ASSERT_EQ(c.status, get_device_property(kKey, reinterpret_cast<char *>(buf.data()), c.len));

    // On failure nothing may be written, so the marker check below starts at byte 0. This also
    // keeps a negative `len` from being cast to a huge size.
    const size_t written = c.status == 0 ? static_cast<size_t>(c.len) : 0;
    if (c.status == 0) {
        std::string padded = c.expected;
        // "xyz" with len 10 becomes three letters and seven NULs, so stale markers in the padding
        // fail the comparison.
        padded.resize(written, '\0');
        EXPECT_EQ(padded, std::string(reinterpret_cast<char *>(buf.data()), written));
    }
    for (size_t i = written; i < buf.size(); ++i) {
        ASSERT_EQ(kMarker, buf[i]) << "stray write at " << i;
    }
}

// A value fits when its length plus the terminator is at most `len`: "xyz" needs 4, so 4 succeeds
// and 3 gives -ENOMEM. For INT_MIN, a check against `len - 1` would overflow, and a wrap to
// INT_MAX would let the empty value pass.
INSTANTIATE_TEST_CASE_P(
    Cases, GetDevicePropertyText,
    testing::Values(TextCase{"absent reads as empty", "", 8, 0, ""},
                    TextCase{"len 1 holds an empty value", "", 1, 0, ""},
                    TextCase{"len 1 has no room for one character", "a", 1, -ENOMEM, ""},
                    TextCase{"len - 1 characters fit", "xyz", 4, 0, "xyz"},
                    TextCase{"len characters do not fit", "xyz", 3, -ENOMEM, ""},
                    TextCase{"short value is padded", "xyz", 10, 0, "xyz"},
                    TextCase{"longest value fits 92", k91Chars, 92, 0, k91Chars},
                    TextCase{"longest value needs 92", k91Chars, 91, -ENOMEM, ""},
                    TextCase{"negative len", "xyz", -1, -ENOMEM, ""},
                    TextCase{"negative len, empty value", "", -1, -ENOMEM, ""},
                    TextCase{"INT_MIN does not wrap", "", INT_MIN, -ENOMEM, ""}));

TEST(GetDevicePropertyArguments, RejectsNullPointersAndZeroLengthUntouched) {
    // This value fits in 8 bytes, so only the bad argument can account for each -EINVAL.
    set_property(kKey, "xyz");
    auto buf = marked<8>();
    char *value = reinterpret_cast<char *>(buf.data());

    EXPECT_EQ(-EINVAL, get_device_property(nullptr, value, 8));
    EXPECT_EQ(-EINVAL, get_device_property(kKey, nullptr, 8));
    EXPECT_EQ(-EINVAL, get_device_property(kKey, value, 0));
    EXPECT_EQ(-EINVAL, get_device_property(nullptr, nullptr, 0));
    EXPECT_EQ(marked<8>(), buf);
}

// INT_MAX bytes of room: the value and its padding end at byte INT_MAX - 1, and the two bytes
// past it keep their markers.
TEST(GetDevicePropertyArguments, IntMaxLenPadsUpToItsLastByteOnly) {
    const rodevirevi_test::HugeBuffer huge;
    if (huge.data() == nullptr) {
        return rodevirevi_test::not_run(huge.shortage());
    }
    set_property(kKey, "xyz");
    // INT_MAX is the first index outside the given length, as the valid ones end at INT_MAX - 1.
    huge.data()[INT_MAX] = kMarker;

    EXPECT_EQ(0, get_device_property(kKey, reinterpret_cast<char *>(huge.data()), INT_MAX));
    EXPECT_EQ("78797a0000", hex(huge.data(), 5));
    EXPECT_EQ(0, huge.data()[INT_MAX - 1]);
    EXPECT_EQ(kMarker, huge.data()[INT_MAX]);
    EXPECT_EQ(kMarker, huge.last());
}

struct HexCase {
    const char *what;
    std::string value;
    uint32_t len;
    int status;
    std::string expected_hex;  // all `len` bytes of `out`
};

// Names the case in test output; otherwise GoogleTest dumps its bytes, padding included.
void PrintTo(const HexCase &c, std::ostream *os) {
    *os << c.what;
}

class GetDevicePropertyHex : public testing::TestWithParam<HexCase> {};

TEST_P(GetDevicePropertyHex, DecodesEveryPairAndNothingBeyondLen) {
    const HexCase &c = GetParam();
    SCOPED_TRACE(c.what);
    set_property(kKey, c.value);
    auto out = marked<128>();

    ASSERT_EQ(c.status, get_device_property_hex(kKey, out.data(), c.len));

    // Compared whatever the status, because a refused text must still leave `len` zero bytes.
    EXPECT_EQ(c.expected_hex, hex(out.data(), c.len));
    for (size_t i = c.len; i < out.size(); ++i) {
        ASSERT_EQ(kMarker, out[i]) << "stray write at " << i;
    }
}

// An odd count of digits: 45 pairs of "11" and a lone "f", which decodes to 0f, make 46 bytes.
const std::string k91Digits = std::string(90, '1') + "f";

// Each pair is parsed by itself: "zz1g 7-1+2" splits into "zz", "1g", " 7", "-1" and "+2", giving
// 0, 1, 7, -1 (stored as ff) and 2.
INSTANTIATE_TEST_CASE_P(
    Cases, GetDevicePropertyHex,
    testing::Values(HexCase{"exact length", "0123456789abcdef", 8, 0, "0123456789abcdef"},
                    HexCase{"len 1 holds one pair", "ab", 1, 0, "ab"},
                    HexCase{"len 1 has no room for two pairs", "abcd", 1, -ENOMEM, "00"},
                    HexCase{"too long a text", "0123456789abcdef", 4, -ENOMEM, "00000000"},
                    HexCase{"short text leaves zeros", "0123456789abcdef", 10, 0,
                            "0123456789abcdef0000"},
                    HexCase{"odd last digit stands alone", "abc", 2, 0, "ab0c"},
                    HexCase{"upper case", "ABCDEF", 3, 0, "abcdef"},
                    HexCase{"strtol rules per pair", "zz1g 7-1+2", 5, 0, "000107ff02"},
                    HexCase{"absent property", "", 5, 0, "0000000000"},
                    HexCase{"longest text fits 46", k91Digits, 46, 0, std::string(90, '1') + "0f"},
                    HexCase{"longest text needs 46", k91Digits, 45, -ENOMEM, std::string(90, '0')},
                    HexCase{"pairs past the value buffer are zero", k91Digits, 100, 0,
                            std::string(90, '1') + "0f" + std::string(108, '0')}));

// Unlike the text reader, which answers -EINVAL, this one reports 0 for unusable arguments, so the
// status alone doesn't tell a caller that bytes were delivered.
TEST(GetDevicePropertyHexArguments, ReturnsZeroAndTouchesNothing) {
    set_property(kKey, "0102");
    auto out = marked<4>();

    EXPECT_EQ(0, get_device_property_hex(nullptr, out.data(), 2));
    EXPECT_EQ(0, get_device_property_hex(kKey, nullptr, 2));
    EXPECT_EQ(0, get_device_property_hex(kKey, out.data(), 0));
    EXPECT_EQ(marked<4>(), out);
}

// A len whose double wraps to 2 in 32 bits must not make a 3-digit text look too long; at INT_MAX
// the bytes past it keep their markers.
TEST(GetDevicePropertyHexArguments, TwiceLenDoesNotWrap) {
    const rodevirevi_test::HugeBuffer out;
    if (out.data() == nullptr) {
        return rodevirevi_test::not_run(out.shortage());
    }
    set_property(kKey, "abc");
    out.data()[INT_MAX] = kMarker;

    EXPECT_EQ(0, get_device_property_hex(kKey, out.data(), INT_MAX));
    EXPECT_EQ("ab0c0000", hex(out.data(), 4));
    EXPECT_EQ(0, out.data()[INT_MAX - 1]);
    EXPECT_EQ(kMarker, out.data()[INT_MAX]);
    EXPECT_EQ(kMarker, out.last());

    // INT_MIN's bits, whose double wraps to 0: the last byte is the guard.
    EXPECT_EQ(0, get_device_property_hex(kKey, out.data(), out.kSize - 1));
    EXPECT_EQ("ab0c0000", hex(out.data(), 4));
    // Index kSize - 2 is INT_MAX, where the marker was planted, so this longer call must have
    // zeroed it. The lengths go upwards because each call uses up the guard of the one before.
    EXPECT_EQ(0, out.data()[out.kSize - 2]);
    EXPECT_EQ(kMarker, out.last());

    // kSize is 2^31 + 1, the length whose double wraps to 2. It covers the whole buffer, so no
    // guard byte remains and the last one must be zero.
    EXPECT_EQ(0, get_device_property_hex(kKey, out.data(), out.kSize));
    EXPECT_EQ("ab0c0000", hex(out.data(), 4));
    EXPECT_EQ(0, out.last());
}

}  // namespace
