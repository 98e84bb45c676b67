#pragma once

#include <stdint.h>

namespace rodevirevi {

// The shared body of the text queries: on success all `len` bytes hold the value and its NUL
// padding; a value that does not fit leaves zeros rather than whatever the buffer held.
int read_boot_text(const char *key, char *buf, uint32_t len);

}  // namespace rodevirevi
