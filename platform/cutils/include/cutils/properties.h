/*
 * Host stand-in for the platform's system-property interface, with the device's contract.
 */
#ifndef CUTILS_PROPERTIES_H
#define CUTILS_PROPERTIES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The longest value with its terminator that the property service stores. */
#define PROPERTY_VALUE_MAX 92

/* Writes property `key` into `value` as a terminated string of at most PROPERTY_VALUE_MAX - 1
 * characters and returns its length. An absent or empty property yields `default_value` (cut to
 * fit), or "" and 0 when that is null. */
int property_get(const char *key, char *value, const char *default_value);

/* Sets property `key` to `value`; "" makes it read as absent. Returns 0, or -1 for a null or empty
 * key, a null value or a value longer than PROPERTY_VALUE_MAX - 1 characters. */
int property_set(const char *key, const char *value);

#ifdef __cplusplus
}
#endif

#endif /* CUTILS_PROPERTIES_H */
