#include "property_table.h"

#include <cutils/properties.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace cutils_stand_in {
namespace {

// A power of two, so that a hash is masked into it; one slot always stays empty, which ends
// every search.
constexpr size_t kSlots = 4096;
constexpr size_t kWords = PROPERTY_VALUE_MAX / sizeof(uint32_t);
static_assert(PROPERTY_VALUE_MAX % sizeof(uint32_t) == 0, "a value is stored as whole words");

// One property. The key is written once, before the slot is published, and never changes. The
// value is guarded by a sequence count that is odd while a writer is inside; every word of it is
// an atomic, so a reader that races a writer sees a changed count and copies again, and never
// reads bytes that are being written.
struct Slot {
    std::atomic<bool> published;
    char key[kMaxKeyLength + 1];
    std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> length;
    std::atomic<uint32_t> words[kWords];
};

// Zero-initialised, so that the table needs no constructor and exists before anything runs.
Slot g_slots[kSlots];
std::mutex g_writers;
size_t g_used = 0;  // guarded by g_writers

// No writer is inside the table while the process forks: the forking thread holds the writers'
// lock across the fork and both processes release it, so that a child finds the lock free and
// every value whole, with an even count. Registered as the library is loaded; should that fail for
// want of memory, forks are as safe as they were without it.
__attribute__((constructor)) void hold_writers_across_forks() {
    static_cast<void>(pthread_atfork([] { g_writers.lock(); }, [] { g_writers.unlock(); },
                                     [] { g_writers.unlock(); }));
}

// FNV-1a, measuring the key on the way.
uint32_t hash_key(const char *key, size_t *length) {
    uint32_t hash = 2166136261u;
    const char *next = key;
    for (; *next != '\0'; ++next) {
        hash = (hash ^ static_cast<unsigned char>(*next)) * 16777619u;
    }
    *length = static_cast<size_t>(next - key);
    return hash;
}

size_t next_slot(size_t index) {
    return (index + 1) & (kSlots - 1);
}

const Slot *find_published(const char *key) {
    size_t key_length = 0;
    const uint32_t hash = hash_key(key, &key_length);
    if (key_length > kMaxKeyLength) {
        return nullptr;
    }
    for (size_t i = hash & (kSlots - 1);; i = next_slot(i)) {
        const Slot &slot = g_slots[i];
        if (!slot.published.load(std::memory_order_acquire)) {
            return nullptr;
        }
        if (strcmp(slot.key, key) == 0) {
            return &slot;
        }
    }
}

// Exactly `bytes` bytes, so that the caller's buffer past the terminator stays as it was. Each word
// is an acquire load, so that the count read after them cannot be read before them; unlike a fence,
// that is what ThreadSanitizer understands, and on the host it costs nothing.
void copy_words(const Slot &slot, char *value, size_t bytes) {
    size_t i = 0;
    for (; (i + 1) * sizeof(uint32_t) <= bytes; ++i) {
        const uint32_t word = slot.words[i].load(std::memory_order_acquire);
        memcpy(value + i * sizeof word, &word, sizeof word);
    }
    if (i * sizeof(uint32_t) < bytes) {
        const uint32_t word = slot.words[i].load(std::memory_order_acquire);
        memcpy(value + i * sizeof word, &word, bytes - i * sizeof word);
    }
}

int read_value(const Slot &slot, char *value) {
    for (;;) {
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            std::this_thread::yield();
            continue;
        }
        // Bounded even when torn, so that a copy that is about to be discarded stays in the buffer.
        const uint32_t length =
            std::min<uint32_t>(slot.length.load(std::memory_order_acquire), PROPERTY_VALUE_MAX - 1);
        copy_words(slot, value, length + 1);
        if (slot.sequence.load(std::memory_order_relaxed) == before) {
            return static_cast<int>(length);
        }
    }
}

void write_value(Slot &slot, const char *value, size_t length) {
    uint32_t words[kWords] = {};
    memcpy(words, value, length);
    const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    // Release stores, so that none of them is seen before the odd count that warns readers off.
    slot.length.store(static_cast<uint32_t>(length), std::memory_order_release);
    for (size_t i = 0; i < kWords; ++i) {
        slot.words[i].store(words[i], std::memory_order_release);
    }
    slot.sequence.store(sequence + 2, std::memory_order_release);
}

}  // namespace

int table_get(const char *key, char *value) {
    const Slot *slot = find_published(key);
    if (slot == nullptr) {
        value[0] = '\0';
        return 0;
    }
    return read_value(*slot, value);
}

// In the order of property_set(), for which it stores.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
bool table_set(const char *key, const char *value, size_t length) {
    size_t key_length = 0;
    const uint32_t hash = hash_key(key, &key_length);
    if (key_length > kMaxKeyLength || length >= PROPERTY_VALUE_MAX) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(g_writers);
    for (size_t i = hash & (kSlots - 1);; i = next_slot(i)) {
        Slot &slot = g_slots[i];
        if (!slot.published.load(std::memory_order_relaxed)) {
            if (g_used + 1 >= kSlots) {
                return false;
            }
            memcpy(slot.key, key, key_length + 1);
            write_value(slot, value, length);
            slot.published.store(true, std::memory_order_release);
            ++g_used;
            return true;
        }
        if (strcmp(slot.key, key) == 0) {
            write_value(slot, value, length);
            return true;
        }
    }
}

}  // namespace cutils_stand_in
