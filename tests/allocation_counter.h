#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* How many times malloc, calloc, realloc and free have been called in this process so far. */
unsigned long allocation_calls(void);

#ifdef __cplusplus
}
#endif
