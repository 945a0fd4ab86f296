/*
 * Marks every descriptor above standard error close-on-exec, so that the exec itself closes them
 * and they stay usable until then. closeAtExec() falls back through three ways: one close_range
 * call, the listing in /proc/self/fd, and a scan of descriptor numbers. confine() hooks the same
 * function into a QProcess, which runs it in the forked child.
 */
#include "ChildDescriptors.h"

#include <QProcess>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The record getdents64 fills; readdir() may allocate, which a forked child must not.
struct DirectoryEntry
{
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Without /proc, every number up to the limit, but not unbounded.
constexpr rlim_t maxDescriptorScan = 1 << 16;

void setCloseOnExec(int fd) noexcept
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

bool markListedDescriptors() noexcept
{
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(8) char buffer[4096];
    long read;
    while ((read = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < read;) {
            const auto *entry = reinterpret_cast<const DirectoryEntry *>(buffer + at);
            // Records vary in length, so the next one begins where this one's own length ends, not
            // at sizeof(DirectoryEntry).
            at += entry->length;
            int fd = 0;
            const char *c = entry->name;
            // The bound keeps the sum from overflowing: fd is below 16777216 before each
            // multiplication. "." and ".." give no digits, so the check below drops them.
            for (; *c >= '0' && *c <= '9' && fd < (1 << 24); ++c)
                fd = fd * 10 + (*c - '0');
            if (*c == '\0' && c != entry->name && fd > STDERR_FILENO && fd != dir)
                setCloseOnExec(fd);
        }
    }
    ::close(dir);
    // A negative read means the listing broke off, and the caller then scans the numbers instead.
    return read == 0;
}

} // namespace

void ChildDescriptors::closeAtExec() noexcept
{
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11 know no CLOSE_RANGE_CLOEXEC.
    if (markListedDescriptors())
        return;
    rlimit limit {};
    // A soft limit of 1024 scans 3 to 1023; an unlimited or unreadable one stops at 65535.
    const rlim_t last
            = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < maxDescriptorScan
            ? limit.rlim_cur
            : maxDescriptorScan;
    for (rlim_t fd = STDERR_FILENO + 1; fd < last; ++fd)
        setCloseOnExec(int(fd));
}

void ChildDescriptors::confine(QProcess &process)
{
    process.setChildProcessModifier(&ChildDescriptors::closeAtExec);
}
