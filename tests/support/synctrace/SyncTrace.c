/* Preloaded into a test's child process: records, for files under
 * $TALLYRA_SYNC_TRACE_DIR, every write, truncation, sync, rename, link and
 * unlink into the file $TALLYRA_SYNC_TRACE, one line each, in the order the
 * process made them, so that a test can tell whether a file was on disk
 * before another was removed. Lines: "W path", "S path", "R from to",
 * "L from to", "U path". Each line is one append, so a kill loses no line
 * before it. */

/* Both the 32- and the 64-bit offset names are wrapped, each by its own name. */
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

static int g_log = -1;
static char g_dir[PATH_MAX];
static size_t g_dirLength;

__attribute__((constructor)) static void Start(void)
{
    const char* log = getenv("TALLYRA_SYNC_TRACE");
    const char* dir = getenv("TALLYRA_SYNC_TRACE_DIR");
    if (!log || !dir || strlen(dir) >= sizeof g_dir)
        return;
    strcpy(g_dir, dir);
    g_dirLength = strlen(dir);
    g_log = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

/* The folder itself and what is in it. */
static int Watched(const char* path)
{
    return path && strncmp(path, g_dir, g_dirLength) == 0 &&
           (path[g_dirLength] == '\0' || path[g_dirLength] == '/');
}

static void Record(char op, const char* a, const char* b)
{
    if (g_log < 0 || !(Watched(a) || Watched(b)))
        return;
    char line[2 * PATH_MAX + 8];
    const int n = b ? snprintf(line, sizeof line, "%c %s %s\n", op, a, b)
                    : snprintf(line, sizeof line, "%c %s\n", op, a);
    if (n > 0 && (size_t)n < sizeof line)
        syscall(SYS_write, g_log, line, (size_t)n);
}

static void RecordFd(char op, int fd)
{
    if (g_log < 0)
        return;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    Record(op, path, NULL);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t count)
{
    const ssize_t r = REAL(write)(fd, buf, count);
    if (r > 0)
        RecordFd('W', fd);
    return r;
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    const ssize_t r = REAL(pwrite)(fd, buf, count, offset);
    if (r > 0)
        RecordFd('W', fd);
    return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset)
{
    const ssize_t r = REAL(pwrite64)(fd, buf, count, offset);
    if (r > 0)
        RecordFd('W', fd);
    return r;
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    const ssize_t r = REAL(writev)(fd, iov, count);
    if (r > 0)
        RecordFd('W', fd);
    return r;
}

int ftruncate(int fd, off_t length)
{
    const int r = REAL(ftruncate)(fd, length);
    if (r == 0)
        RecordFd('W', fd);
    return r;
}

int ftruncate64(int fd, off64_t length)
{
    const int r = REAL(ftruncate64)(fd, length);
    if (r == 0)
        RecordFd('W', fd);
    return r;
}

int fsync(int fd)
{
    const int r = REAL(fsync)(fd);
    if (r == 0)
        RecordFd('S', fd);
    return r;
}

int fdatasync(int fd)
{
    const int r = REAL(fdatasync)(fd);
    if (r == 0)
        RecordFd('S', fd);
    return r;
}

int rename(const char* from, const char* to)
{
    const int r = REAL(rename)(from, to);
    if (r == 0)
        Record('R', from, to);
    return r;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    const int r = REAL(renameat)(fromDir, from, toDir, to);
    if (r == 0)
        Record('R', from, to);
    return r;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    const int r = REAL(renameat2)(fromDir, from, toDir, to, flags);
    if (r == 0)
        Record('R', from, to);
    return r;
}

int link(const char* from, const char* to)
{
    const int r = REAL(link)(from, to);
    if (r == 0)
        Record('L', from, to);
    return r;
}

int unlink(const char* path)
{
    const int r = REAL(unlink)(path);
    if (r == 0)
        Record('U', path, NULL);
    return r;
}

int unlinkat(int dir, const char* path, int flags)
{
    const int r = REAL(unlinkat)(dir, path, flags);
    if (r == 0)
        Record('U', path, NULL);
    return r;
}
