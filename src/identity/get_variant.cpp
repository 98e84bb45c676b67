/*
 * Delivers the variant property as NUL-padded text through the shared reader.
 */
#include "identity/boot_text.h"
#include "rodevirevi.h"

int get_variant(char *buf, uint32_t len) {
    return rodevirevi::read_boot_text("ro.boot.binfo.variant", buf, len);
}
