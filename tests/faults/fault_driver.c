/*
 * usage: fault_driver read PATH CAPACITY ROOM
 *        fault_driver write PATH LEN
 *
 * Makes one call of the library on PATH and prints, one "key=value" a line, what its caller has
 * afterwards: the result, and for a read the count and all ROOM bytes of the buffer (filled with
 * 0xa5 before the call), then the descriptors open before and after the call. The program itself
 * never touches PATH, so that a tracer aimed at PATH sees only the library's calls on it.
 */
#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rodevirevi.h"

enum { kMarker = 0xa5, kMaxDescriptors = 64 };

struct Descriptors {
    int count;
    int fd[kMaxDescriptors];
};

/* The listing's own descriptor is left out: it is open only while the list is taken. */
static int list_descriptors(struct Descriptors *list) {
    DIR *dir = opendir("/proc/self/fd");
    if (dir == NULL) {
        return -1;
    }
    list->count = 0;
    for (struct dirent *entry = readdir(dir); entry != NULL; entry = readdir(dir)) {
        const int fd = atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == dirfd(dir) || list->count == kMaxDescriptors) {
            continue;
        }
        list->fd[list->count++] = fd;
    }
    closedir(dir);
    return 0;
}

static void print_descriptors(const char *key, const struct Descriptors *list) {
    printf("%s=", key);
    for (int i = 0; i < list->count; ++i) {
        printf(i == 0 ? "%d" : ",%d", list->fd[i]);
    }
    printf("\n");
}

static int parse_u32(const char *text, uint32_t *value) {
    char *end = NULL;
    errno = 0;
    const unsigned long long parsed = strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || parsed > UINT32_MAX) {
        return -1;
    }
    *value = (uint32_t)parsed;
    return 0;
}

static int call_read(const char *path, const char *capacity_text, const char *room_text) {
    uint32_t count = 0;
    uint32_t room = 0;
    if (parse_u32(capacity_text, &count) != 0 || parse_u32(room_text, &room) != 0 || room == 0) {
        return 2;
    }
    unsigned char *buf = malloc(room);
    if (buf == NULL) {
        return 1;
    }
    memset(buf, kMarker, room);
    printf("result=%d\n", read_file(path, buf, &count));
    printf("count=%u\nbuf=", (unsigned)count);
    for (uint32_t i = 0; i < room; ++i) {
        printf("%02x", buf[i]);
    }
    printf("\n");
    free(buf);
    return 0;
}

/* The bytes written are 'A' to 'Z' over and over, so that a file shows where they landed. */
static int call_write(const char *path, const char *len_text) {
    uint32_t len = 0;
    if (parse_u32(len_text, &len) != 0 || len == 0) {
        return 2;
    }
    unsigned char *data = malloc(len);
    if (data == NULL) {
        return 1;
    }
    for (uint32_t i = 0; i < len; ++i) {
        data[i] = (unsigned char)('A' + i % 26);
    }
    printf("result=%d\n", write_file(path, data, len));
    free(data);
    return 0;
}

int main(int argc, char **argv) {
    struct Descriptors before;
    struct Descriptors after;
    if (list_descriptors(&before) != 0) {
        perror("/proc/self/fd");
        return 1;
    }
    int status = 2;
    if (argc == 5 && strcmp(argv[1], "read") == 0) {
        status = call_read(argv[2], argv[3], argv[4]);
    } else if (argc == 4 && strcmp(argv[1], "write") == 0) {
        status = call_write(argv[2], argv[3]);
    }
    if (status == 2) {
        fprintf(stderr, "usage: %s read PATH CAPACITY ROOM | write PATH LEN\n", argv[0]);
        return 2;
    }
    if (status != 0 || list_descriptors(&after) != 0) {
        return 1;
    }
    print_descriptors("fds_before", &before);
    print_descriptors("fds_after", &after);
    return 0;
}
