// Loaded into the built program (LD_PRELOAD) to show it a file system that
// has no unnamed files, as FAT, exFAT and NTFS through FUSE are: each
// O_TMPFILE open fails as they fail it, so every copy is made under its
// name. Where EOLMEND_BIRTH_LOG names a file, each file made with
// O_CREAT | O_EXCL is written down there as it is born, before the program
// can change it: "NAME MODE", the mode in octal, one line a file.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void WriteDownBirth(int fd, const char* name) {
    const char* const log = std::getenv("EOLMEND_BIRTH_LOG");
    struct stat born;
    if (!log || ::fstat(fd, &born) != 0)
        return;
    char line[512];
    const int length = std::snprintf(line, sizeof line, "%s %o\n", name,
                                     static_cast<unsigned>(born.st_mode & 07777));
    const int out = static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (out < 0)
        return;
    if (length > 0) [[maybe_unused]]
        const ssize_t written = ::write(out, line, static_cast<std::size_t>(length));
    ::close(out);
}

int OpenAt(int folder, const char* name, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = static_cast<int>(::syscall(SYS_openat, folder, name, flags, mode));
    if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL))
        WriteDownBirth(fd, name);
    return fd;
}

} // namespace

extern "C" int openat(int folder, const char* name, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    return OpenAt(folder, name, flags, mode);
}

// The same call under its large-file name.
extern "C" int openat64(int folder, const char* name, int flags, ...)
    __attribute__((alias("openat")));
