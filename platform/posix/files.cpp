// Raw files, the conversion lock, the backup's copy and rename, and the
// standard streams on POSIX.
//
// Files are plain descriptors; the only lock is flock's advisory one, so
// other processes may go on reading and writing them. The copy goes to an
// unnamed file where Linux offers one, linked in only when it is whole; it
// shares blocks where the file system can, then lets the kernel copy, and
// only then moves the bytes through this process.
#include "platform/native_system.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace platform {
namespace {

Status LastError() {
    return StatusFromErrno(errno);
}

// A descriptor that the copy owns until it is closed or released.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that a failure of the close is seen.
    Status Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? Status{} : LastError();
    }

private:
    int fd_;
};

int DescriptorOf(File file) {
    return static_cast<int>(file);
}

Status WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (written == 0)
            return StatusFromErrno(ENOSPC);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

Status CopyThroughMemory(int from, int to, off_t left) {
    char block[64 * 1024];
    while (left > 0) {
        const std::size_t want =
            left < off_t{sizeof block} ? static_cast<std::size_t>(left) : sizeof block;
        const ssize_t got = ::read(from, block, want);
        if (got == 0)
            return {}; // the file was cut while it was copied
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (Status s = WriteAll(to, block, static_cast<std::size_t>(got)); !s)
            return s;
        left -= got;
    }
    return {};
}

// Copies `size` bytes, or up to the end of `from` if it is cut meanwhile,
// from the current positions of both descriptors; `to` must be empty. A
// file that grows while it is copied never makes the copy longer.
Status CopyBytes(int from, int to, off_t size) {
#ifdef __linux__
    if (::ioctl(to, FICLONE, from) == 0) {
        // A clone takes the file as it is now, which may be past `size`.
        return ::ftruncate(to, size) == 0 ? Status{} : LastError();
    }
    off_t left = size;
    while (left > 0) {
        const ssize_t copied =
            ::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(left), 0);
        if (copied == 0)
            return {};
        if (copied > 0) {
            left -= copied;
            continue;
        }
        if (errno == EINTR)
            continue;
        // Where the kernel cannot copy between these two files, the
        // positions still mark what is done, and the bytes go through memory.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF)
            break;
        return LastError();
    }
    return CopyThroughMemory(from, to, left);
#else
    return CopyThroughMemory(from, to, size);
#endif
}

// The folder part of `path` for the calls that take a folder: "." for a
// bare name.
std::string FolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return ".";
    if (slash == path)
        return "/";
    return std::string(path, static_cast<std::size_t>(slash - path));
}

// A file for the copy that has no name yet, in the folder of `to`, or -1
// where the system or the file system cannot make one.
int OpenUnnamedBeside([[maybe_unused]] const char* to, [[maybe_unused]] mode_t permissions) {
#ifdef O_TMPFILE
    return ::open(FolderOf(to).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
#else
    return -1;
#endif
}

// Gives the unnamed file `fd` the name `to`; fails with EEXIST when taken.
Status LinkUnnamed(int fd, const char* to) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0)
        return {};
    const int viaProc = errno;
#ifdef AT_EMPTY_PATH
    // Without /proc the descriptor itself can be linked, by a privileged user.
    if (viaProc == ENOENT && ::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
        return {};
#endif
    return StatusFromErrno(viaProc);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

OpenResult NativeSystem::OpenRead(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {kNoFile, LastError()};
    return {fd, {}};
}

OpenResult NativeSystem::OpenWrite(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return {kNoFile, LastError()};
    return {fd, {}};
}

ReadResult NativeSystem::Read(File file, void* buffer, std::int32_t size) {
    for (;;) {
        const ssize_t got = ::read(DescriptorOf(file), buffer, static_cast<std::size_t>(size));
        if (got >= 0)
            return {static_cast<std::int32_t>(got), {}};
        if (errno != EINTR)
            return {0, LastError()};
    }
}

Status NativeSystem::Write(File file, const void* bytes, std::int32_t size) {
    return WriteAll(DescriptorOf(file), static_cast<const char*>(bytes),
                    static_cast<std::size_t>(size));
}

Status NativeSystem::Close(File file) {
    return ::close(DescriptorOf(file)) == 0 ? Status{} : LastError();
}

OpenResult NativeSystem::OpenLocked(const char* path) {
    // Without O_NONBLOCK a FIFO put in the file's place would hold the run
    // forever; for regular files the flag changes nothing.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {kNoFile, LastError()};
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        // A file system without locks converts as it did before there were any.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            break;
        const Status failed = LastError();
        ::close(fd);
        return {kNoFile, failed};
    }
    return {fd, {}};
}

void NativeSystem::ReleaseLock(File lock) {
    ::close(DescriptorOf(lock));
}

Status NativeSystem::CopyToNewFile(const char* from, const char* to) {
    Descriptor source(::open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!source.valid())
        return LastError();
    struct stat sourceInfo;
    if (::fstat(source.get(), &sourceInfo) != 0)
        return LastError();
    if (!S_ISREG(sourceInfo.st_mode))
        return StatusFromErrno(EINVAL);
    const mode_t permissions = sourceInfo.st_mode & 0777;

    int made = OpenUnnamedBeside(to, permissions);
    const bool named = made < 0;
    if (named)
        made = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    Descriptor target(made);
    if (!target.valid())
        return LastError();
    // The mode of a new file loses what the umask takes away; a private
    // file must never get a backup that others can read, nor a shared one a
    // private backup.
    Status status;
    if (::fchmod(target.get(), permissions) != 0)
        status = LastError();
    if (status)
        status = CopyBytes(source.get(), target.get(), sourceInfo.st_size);
    if (status && !named)
        status = LinkUnnamed(target.get(), to);
    if (status) {
        status = target.Close();
        // A failed close may have lost bytes the system had taken.
        if (!status && !named)
            ::unlink(to);
    }
    if (!status && named)
        ::unlink(to);
    return status;
}

Status NativeSystem::Rename(const char* from, const char* to) {
    return ::rename(from, to) == 0 ? Status{} : LastError();
}

Status NativeSystem::Remove(const char* path) {
    return ::unlink(path) == 0 ? Status{} : LastError();
}

bool NativeSystem::IsSameFile(const char* a, const char* b) {
    struct stat first;
    struct stat second;
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && SameFile(first, second);
}

File NativeSystem::StandardOutput() {
    return STDOUT_FILENO;
}

File NativeSystem::StandardError() {
    return STDERR_FILENO;
}

} // namespace platform
