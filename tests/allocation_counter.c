/* Takes the place of the C library's allocator entry points for the whole process, the library
 * under test included, and counts every call before handing it on to the C library's allocator
 * under the internal names it exports for this, so that no look-up of the next definition, which
 * might itself allocate, is needed. */
#include "allocation_counter.h"

#include <stddef.h>

/* NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's names */
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void __libc_free(void *ptr);
/* NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */

static unsigned long calls;

static void count_call(void) {
    __atomic_fetch_add(&calls, 1, __ATOMIC_RELAXED);
}

unsigned long allocation_calls(void) {
    return __atomic_load_n(&calls, __ATOMIC_RELAXED);
}

void *malloc(size_t size) {
    count_call();
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    count_call();
    return __libc_calloc(count, size);
}

void *realloc(void *ptr, size_t size) {
    count_call();
    return __libc_realloc(ptr, size);
}

void free(void *ptr) {
    count_call();
    __libc_free(ptr);
}
