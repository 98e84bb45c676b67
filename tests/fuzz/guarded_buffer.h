#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rodevirevi_fuzz {

// A caller's buffer with guard bytes on both sides, every byte marked beforehand, so that a write
// outside the room or into a part that the contract leaves alone shows after the call.
class GuardedBuffer {
  public:
    static constexpr uint8_t kMarker = 0xA5;
    static constexpr size_t kGuard = 32;

    explicit GuardedBuffer(size_t room) : bytes_(kGuard + room + kGuard, kMarker), room_(room) {}

    uint8_t *data() {
        return bytes_.data() + kGuard;
    }
    size_t room() const {
        return room_;
    }
    const uint8_t *room_begin() const {
        return bytes_.data() + kGuard;
    }

    // Bytes [from, to) of the room still hold the marker.
    bool marked(size_t from, size_t to) const {
        return std::all_of(room_begin() + from, room_begin() + to,
                           [](uint8_t b) { return b == kMarker; });
    }
    // Bytes [from, to) of the room are all zero.
    bool zero(size_t from, size_t to) const {
        return std::all_of(room_begin() + from, room_begin() + to,
                           [](uint8_t b) { return b == 0; });
    }
    bool untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](uint8_t b) { return b == kMarker; });
    }
    bool guards_intact() const {
        const auto marker = [](uint8_t b) { return b == kMarker; };
        return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, marker) &&
               std::all_of(bytes_.end() - kGuard, bytes_.end(), marker);
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t room_;
};

}  // namespace rodevirevi_fuzz
