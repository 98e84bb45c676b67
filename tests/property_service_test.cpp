// The property stand-in must keep the platform's contract, or the library's tests prove nothing
// about the device.
#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// A process that forks while its other threads make their first query, or set values, leaves its
// children a stand-in they can use: each child's own read and write return, with the values. Each
// round is a process of its own, forked from this one, which asks nothing of the stand-in itself,
// so that the round's threads make the first query it sees. A child that waits for good is ended
// by an alarm, so the test fails rather than hangs.
constexpr int kThreads = 3;
constexpr int kChildrenPerRound = 4;
constexpr unsigned kChildSeconds = 5;
constexpr unsigned kRoundSeconds = 30;
constexpr int kRounds = 40;
constexpr auto kTestTime = std::chrono::seconds(10);

// In order of gravity; a round reports the gravest of its children's.
enum RoundResult { kAllDone, kWrongValue, kNotStarted, kChildFailed, kChildHung };
const char *const kRoundResults[] = {"all done", "a wrong value", "a thread or child not started",
                                     "a child failed otherwise", "a child waited for good"};

bool holds(const char *key, const char *expected) {
    char value[PROPERTY_VALUE_MAX];
    property_get(key, value, nullptr);
    return strcmp(value, expected) == 0;
}

int query_of_a_child() {
    alarm(kChildSeconds);
    const bool set = property_set("test.fork.child", "mine") == 0;
    return set && holds("test.fork.child", "mine") && holds("ro.test.plain", "hello") ? kAllDone
                                                                                      : kWrongValue;
}

int worst_of_children(const pid_t (&children)[kChildrenPerRound]) {
    int worst = kAllDone;
    for (const pid_t child : children) {
        int status = 0;
        int result = kNotStarted;
        if (child > 0 && waitpid(child, &status, 0) == child) {
            if (WIFSIGNALED(status)) {
                result = WTERMSIG(status) == SIGALRM ? kChildHung : kChildFailed;
            } else {
                result = WEXITSTATUS(status) <= kWrongValue ? WEXITSTATUS(status) : kChildFailed;
            }
        }
        worst = std::max(worst, result);
    }
    return worst;
}

// What a round's threads share with it. They are POSIX threads, made without the heap and
// detached, so that a child, which has none of them, takes nothing of theirs for leaked.
struct Round {
    bool writers;
    std::atomic<int> ready{0};
    std::atomic<int> done{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
};

struct RoundThread {
    Round *round;
    int index;
};

void *query_in_a_round(void *arg) {
    const RoundThread &self = *static_cast<const RoundThread *>(arg);
    Round &round = *self.round;
    round.ready++;
    while (!round.go) {
        std::this_thread::yield();
    }
    char value[PROPERTY_VALUE_MAX];
    do {
        if (round.writers) {
            property_set("test.fork.writer", self.index % 2 == 0 ? "even" : "odd");
        }
        property_get("ro.test.plain", value, nullptr);
    } while (round.writers && !round.stop);
    round.done++;
    return nullptr;
}

[[noreturn]] void fork_round(bool writers) {
    alarm(kRoundSeconds);
    Round round;
    round.writers = writers;
    RoundThread threads[kThreads];
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    for (int i = 0; i < kThreads; ++i) {
        threads[i] = RoundThread{&round, i};
        pthread_t id;
        if (pthread_create(&id, &detached, query_in_a_round, &threads[i]) != 0) {
            _exit(kNotStarted);
        }
    }
    while (round.ready < kThreads) {
        std::this_thread::yield();
    }
    round.go = true;
    pid_t children[kChildrenPerRound];
    for (pid_t &child : children) {
        child = fork();
        if (child == 0) {
            _exit(query_of_a_child());
        }
    }
    round.stop = true;
    while (round.done < kThreads) {
        std::this_thread::yield();
    }
    _exit(worst_of_children(children));
}

class PropertyServiceFork : public testing::TestWithParam<bool> {};

TEST_P(PropertyServiceFork, ChildrenCompleteTheirOwnQueries) {
    const auto deadline = std::chrono::steady_clock::now() + kTestTime;
    int rounds = 0;
    for (; rounds < kRounds && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const pid_t round = fork();
        ASSERT_GE(round, 0);
        if (round == 0) {
            fork_round(GetParam());
        }
        int status = 0;
        ASSERT_EQ(round, waitpid(round, &status, 0));
        ASSERT_TRUE(WIFEXITED(status))
            << "round " << rounds << " ended by signal " << WTERMSIG(status);
        ASSERT_EQ(kAllDone, WEXITSTATUS(status))
            << "round " << rounds << ": "
            << kRoundResults[std::min(WEXITSTATUS(status), static_cast<int>(kChildHung))];
    }
    RecordProperty("rounds", rounds);
}

INSTANTIATE_TEST_SUITE_P(Threads, PropertyServiceFork, testing::Values(false, true),
                         [](const auto &p) { return p.param ? "Writing" : "InFirstQuery"; });

}  // namespace
