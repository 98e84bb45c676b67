// The property stand-in must keep the platform's contract, or the library's tests prove nothing
// about the device.
#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string get(const char *key, const char *default_value = nullptr, int *length = nullptr) {
    char value[PROPERTY_VALUE_MAX];
    memset(value, 'M', sizeof value);
    const int n = property_get(key, value, default_value);
    EXPECT_EQ(strlen(value), static_cast<size_t>(n)) << key;
    if (length != nullptr) {
        *length = n;
    }
    return value;
}

struct FileCase {
    const char *key;
    std::string value;
};

// Names the case in test output; otherwise GoogleTest dumps its bytes, padding included.
void PrintTo(const FileCase &c, std::ostream *os) {
    *os << '"' << c.key << '"';
}

class PropertyFile : public testing::TestWithParam<FileCase> {};

TEST_P(PropertyFile, IsReadLikeABuildProp) {
    EXPECT_EQ(GetParam().value, get(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Lines, PropertyFile,
                         testing::Values(FileCase{"ro.test.plain", "hello"},
                                         FileCase{"ro.test.spaced", "value with blanks "},
                                         FileCase{"ro.test.empty", ""},
                                         FileCase{"ro.test.too_long", ""},
                                         FileCase{"ro.test.longest", std::string(91, 'y')},
                                         FileCase{"ro.test.equals", "a=b"},
                                         FileCase{"ro.test.crlf", "dos"},
                                         FileCase{"ro.test.twice", "second"},
                                         FileCase{"no separator", ""}, FileCase{"", ""}));

TEST(PropertyGet, DefaultStandsInForAbsentAndEmptyOnly) {
    EXPECT_EQ("fallback", get("ro.test.absent", "fallback"));
    EXPECT_EQ("fallback", get("ro.test.empty", "fallback"));
    EXPECT_EQ("hello", get("ro.test.plain", "fallback"));
    int length = -1;
    EXPECT_EQ("", get("ro.test.absent", nullptr, &length));
    EXPECT_EQ(0, length);
}

TEST(PropertyGet, LongDefaultIsCutToTheLongestValue) {
    const std::string long_default(200, 'd');
    int length = 0;
    EXPECT_EQ(std::string(91, 'd'), get("ro.test.absent", long_default.c_str(), &length));
    EXPECT_EQ(91, length);
}

TEST(PropertySet, RefusesWhatThePlatformRefuses) {
    EXPECT_EQ(-1, property_set("test.set.long", std::string(92, 'z').c_str()));
    EXPECT_EQ(-1, property_set("", "value"));
    EXPECT_EQ(-1, property_set(nullptr, "value"));
    EXPECT_EQ(-1, property_set("test.set.null", nullptr));
    EXPECT_EQ("", get("test.set.long"));

    ASSERT_EQ(0, property_set("test.set.longest", std::string(91, 'z').c_str()));
    EXPECT_EQ(std::string(91, 'z'), get("test.set.longest"));
    ASSERT_EQ(0, property_set("test.set.longest", ""));
    EXPECT_EQ("", get("test.set.longest"));
}

// Readers racing a writer must see one whole value or the other, never a mix.
TEST(PropertyTable, ConcurrentReadersSeeWholeValues) {
    const std::string a(91, 'a');
    const std::string b(40, 'b');
    ASSERT_EQ(0, property_set("test.race", a.c_str()));
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            property_set("test.race", (i % 2 ? a : b).c_str());
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                const std::string seen = get("test.race");
                if (seen != a && seen != b) {
                    ADD_FAILURE() << "torn value '" << seen << "'";
                    return;
                }
            }
        });
    }
    writer.join();
    for (auto &reader : readers) {
        reader.join();
    }
}

}  // namespace
