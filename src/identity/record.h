#pragma once

#include <stdint.h>

namespace rodevirevi {

// What a record shorter than its fixed size means: most records are simply zero-filled to their
// size, but a BSN that is cut short is damaged.
enum class ShortRecord { kZeroFilled, kRefused };

// The shared body of the identity-store readers: checks the caller's buffer, clears it, and reads
// the record at `path`, which must fit `size` bytes, into it.
int read_record(const char *path, void *buf, uint32_t len, uint32_t size, ShortRecord rule);

}  // namespace rodevirevi
