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

// Copies from `from` at `offset` on until `size` bytes are done or `from`
// ends (it was cut meanwhile), appending to `to`.
Status CopyThroughMemory(int from, int to, off_t offset, off_t size) {
    char block[64 * 1024];
    while (offset < size) {
        const off_t left = size - offset;
        const std::size_t want =
            left < off_t{sizeof block} ? static_cast<std::size_t>(left) : sizeof block;
        const ssize_t got = ::pread(from, block, want, offset);
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (Status s = WriteAll(to, block, static_cast<std::size_t>(got)); !s)
            return s;
        offset += got;
    }
    return {};
}

// Copies the first `size` bytes of `from`, or all of it if it is cut
// meanwhile, into the empty `to`, whatever the position of `from`. A file
// that grows while it is copied never makes the copy longer.
Status CopyBytes(int from, int to, off_t size) {
    if (size == 0)
        return {};
#ifdef __linux__
    // Once a file system has said that it cannot share blocks, the run
    // asks no more: its files all lie in one folder.
    static bool clonesFailed = false;
    if (!clonesFailed) {
        if (::ioctl(to, FICLONE, from) == 0) {
            // A clone takes the file as it is now, which may be past `size`.
            return ::ftruncate(to, size) == 0 ? Status{} : LastError();
        }
        clonesFailed = errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL ||
                       errno == ENOTTY || errno == ENOSYS;
    }
    loff_t offset = 0;
    while (offset < size) {
        const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr,
                                                 static_cast<std::size_t>(size - offset), 0);
        if (copied == 0)
            return {};
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // Where the kernel cannot copy between these two files, the
        // offset still marks what is done, and the bytes go through memory.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF)
            break;
        return LastError();
    }
    return CopyThroughMemory(from, to, offset, size);
#else
    return CopyThroughMemory(from, to, 0, size);
#endif
}

// What the process's umask takes from the mode of each file it makes; read
// once, as nothing in the program changes it.
mode_t CreationMask() {
    static const mode_t mask = [] {
        const mode_t taken = ::umask(0);
        ::umask(taken);
        return taken;
    }();
    return mask;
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
#ifdef AT_EMPTY_PATH
    // The descriptor itself can be linked by a user with the right to; the
    // others go through its name in /proc.
    static bool linksDescriptors = true;
    if (linksDescriptors) {
        if (::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
            return {};
        if (errno != ENOENT && errno != EPERM)
            return LastError();
        linksDescriptors = false;
    }
#endif
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0)
        return {};
    return LastError();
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

Status NativeSystem::CopyToNewFile(File source, const char*, const char* to) {
    const int from = DescriptorOf(source);
    struct stat sourceInfo;
    if (::fstat(from, &sourceInfo) != 0)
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
    if ((permissions & CreationMask()) != 0 && ::fchmod(target.get(), permissions) != 0)
        status = LastError();
    if (status)
        status = CopyBytes(from, target.get(), sourceInfo.st_size);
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

NameHolds NativeSystem::WhatNameHolds(const char* name, const char* file) {
    struct stat atName;
    if (::lstat(name, &atName) != 0)
        return NameHolds::Nothing;
    if (S_ISLNK(atName.st_mode) && ::stat(name, &atName) != 0)
        return NameHolds::Other; // a link that leads nowhere
    struct stat theFile;
    if (::stat(file, &theFile) != 0)
        return NameHolds::Other;
    return SameFile(atName, theFile) ? NameHolds::TheFile : NameHolds::Other;
}

File NativeSystem::StandardOutput() {
    return STDOUT_FILENO;
}

File NativeSystem::StandardError() {
    return STDERR_FILENO;
}

} // namespace platform
