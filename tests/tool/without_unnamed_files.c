/* Preloaded into the gemimg command, it makes every file system look like one without unnamed
 * files: open() and openat() with O_TMPFILE fail with EOPNOTSUPP, as such file systems answer,
 * so that the command's named temporary files and their removal on signals are tested on
 * machines whose file systems all have O_TMPFILE. Everything else goes to the C library. */
#define _GNU_SOURCE
/* The fortified headers define open() themselves. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <string.h>

#ifdef O_TMPFILE
#define GEMIMG_UNNAMED(flags) (((flags)&O_TMPFILE) == O_TMPFILE)
#else
#define GEMIMG_UNNAMED(flags) 0
#endif

/* A mode is passed only with O_CREAT or O_TMPFILE, and read only then. */
#define GEMIMG_MODE(flags, mode)                                                                   \
    do {                                                                                           \
        if (((flags)&O_CREAT) != 0 || GEMIMG_UNNAMED(flags)) {                                     \
            va_list rest;                                                                          \
            va_start(rest, flags);                                                                 \
            mode = va_arg(rest, int);                                                              \
            va_end(rest);                                                                          \
        }                                                                                          \
    } while (0)

typedef int (*OpenRoutine)(const char *, int, ...);
typedef int (*OpenAtRoutine)(int, const char *, int, ...);

/* The C library's own routine: dlsym() gives it as an object pointer, which ISO C does not
 * convert to a function pointer, so its bytes are copied. */
static void routineNamed(const char *name, void *routine, size_t size) {
    void *found = dlsym(RTLD_NEXT, name);
    memcpy(routine, &found, size);
}

static int openNamed(const char *routine, const char *path, int flags, int mode) {
    if (GEMIMG_UNNAMED(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    OpenRoutine next;
    routineNamed(routine, &next, sizeof next);
    return next(path, flags, mode);
}

static int openAtNamed(const char *routine, int folder, const char *path, int flags, int mode) {
    if (GEMIMG_UNNAMED(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    OpenAtRoutine next;
    routineNamed(routine, &next, sizeof next);
    return next(folder, path, flags, mode);
}

int open(const char *path, int flags, ...) {
    int mode = 0;
    GEMIMG_MODE(flags, mode);
    return openNamed("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    int mode = 0;
    GEMIMG_MODE(flags, mode);
    return openNamed("open64", path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...) {
    int mode = 0;
    GEMIMG_MODE(flags, mode);
    return openAtNamed("openat", folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) {
    int mode = 0;
    GEMIMG_MODE(flags, mode);
    return openAtNamed("openat64", folder, path, flags, mode);
}
