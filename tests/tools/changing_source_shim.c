// Preloaded into a tool under test: every fstat of the file whose name ends with
// $ORVANE_CHANGING_NAME reports a later modification time than the one before, as if another
// program rewrote the file between any two looks at it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static atomic_long looks;

static int namesChangingFile(int fd) {
    const char* wanted = getenv("ORVANE_CHANGING_NAME");
    if (wanted == NULL || *wanted == 0)
        return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return 0;
    target[length] = 0;
    const size_t wantedLength = strlen(wanted);
    return (size_t)length >= wantedLength && strcmp(target + length - wantedLength, wanted) == 0;
}

static void moveOn(int fd, struct stat* info) {
    if (namesChangingFile(fd))
        info->st_mtim.tv_sec += atomic_fetch_add(&looks, 1) + 1;
}

int fstat(int fd, struct stat* info) {
    static int (*real)(int, struct stat*);
    if (real == NULL)
        real = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
    const int result = real(fd, info);
    if (result == 0)
        moveOn(fd, info);
    return result;
}

int fstat64(int fd, struct stat64* info) {
    static int (*real)(int, struct stat64*);
    if (real == NULL)
        real = (int (*)(int, struct stat64*))dlsym(RTLD_NEXT, "fstat64");
    const int result = real(fd, info);
    if (result == 0)
        moveOn(fd, (struct stat*)info);
    return result;
}
