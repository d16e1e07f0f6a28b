// Raw files, the backup copy and the standard streams on POSIX.
//
// Files are plain descriptors, opened without any lock so that other
// processes may go on reading and writing them. The copy shares blocks where
// the file system can, then lets the kernel copy, and only then moves the
// bytes through this process.
#include "platform/native_system.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

Status Refused() {
    return StatusFromErrno(EACCES);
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

Status CopyThroughMemory(int from, int to) {
    char block[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (Status s = WriteAll(to, block, static_cast<std::size_t>(got)); !s)
            return s;
    }
}

// Copies from the current positions of both descriptors to the end of
// `from`; `to` must be empty.
Status CopyBytes(int from, int to) {
#ifdef __linux__
    if (::ioctl(to, FICLONE, from) == 0)
        return {};
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return {};
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // Where the kernel cannot copy between these two files, the
        // positions still mark what is done, and the bytes go through memory.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF)
            break;
        return LastError();
    }
#endif
    return CopyThroughMemory(from, to);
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

// Not cut at opening: cutting a file to zero makes some file systems (ext4)
// free its blocks and write the whole file out when it is closed.
OpenResult NativeSystem::OpenWrite(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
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

Status NativeSystem::SetLength(File file, std::int64_t length) {
    while (::ftruncate(DescriptorOf(file), static_cast<off_t>(length)) != 0) {
        if (errno != EINTR)
            return LastError();
    }
    return {};
}

Status NativeSystem::Close(File file) {
    return ::close(DescriptorOf(file)) == 0 ? Status{} : LastError();
}

Status NativeSystem::CopyFile(const char* from, const char* to) {
    if (std::strcmp(from, to) == 0)
        return Refused();
    // Without O_NONBLOCK a FIFO of either name would hold the run forever;
    // for regular files the flag changes nothing.
    Descriptor source(::open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!source.valid())
        return LastError();
    struct stat sourceInfo;
    if (::fstat(source.get(), &sourceInfo) != 0)
        return LastError();
    if (!S_ISREG(sourceInfo.st_mode))
        return StatusFromErrno(EINVAL);
    const mode_t permissions = sourceInfo.st_mode & 0777;

    // The target is opened without being cut, so that a target that turns
    // out to be the source itself (another spelling, a link, a file system
    // that ignores letter case) is refused before a byte of it is lost.
    Descriptor target(::open(to, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, permissions));
    if (!target.valid())
        return LastError();
    struct stat targetInfo;
    if (::fstat(target.get(), &targetInfo) != 0)
        return LastError();
    if (SameFile(sourceInfo, targetInfo))
        return Refused();
    if (!S_ISREG(targetInfo.st_mode))
        return StatusFromErrno(EINVAL);
    // An older backup keeps its own bits otherwise; a private file must
    // never get a backup that others can read.
    if (::fchmod(target.get(), permissions) != 0)
        return LastError();
    // Cutting a file to zero marks it on some file systems (ext4) as one
    // being replaced, whose blocks are then written out when it is closed:
    // a wait for the disk on every backup. A new backup is empty already.
    if (targetInfo.st_size > 0 && ::ftruncate(target.get(), 0) != 0)
        return LastError();
    if (Status s = CopyBytes(source.get(), target.get()); !s)
        return s;
    return target.Close();
}

File NativeSystem::StandardOutput() {
    return STDOUT_FILENO;
}

File NativeSystem::StandardError() {
    return STDERR_FILENO;
}

} // namespace platform
