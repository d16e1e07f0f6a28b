// Files, the conversion lock, the copy of a file's old bytes and its names,
// flushes and the standard streams on POSIX.
//
// The folder of a run is opened once and every name is looked up from its
// descriptor (the *at calls), so that no rename of the folder, nor a link
// put in its place, redirects the run. The file to convert is opened once,
// without following a link, and every later step goes through that
// descriptor. The only lock is
// flock's advisory one, so other processes may go on reading and writing.
// The copy goes to an unnamed file where Linux offers one, linked in only
// when it is whole; it shares blocks where the file system can, then lets
// the kernel copy, and only then moves the bytes through this process.
#include "platform/native_system.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

namespace platform {
namespace {

Status LastError() {
    return StatusFromErrno(errno);
}

int DescriptorOf(File file) {
    return static_cast<int>(file);
}

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Where a write goes on a file that is written as a stream.
constexpr off_t kAtItsPosition = -1;

// Writes all `size` bytes at `offset`, or where the file stands for
// kAtItsPosition.
Status WriteAll(int fd, const char* bytes, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written =
            offset == kAtItsPosition ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (written == 0)
            return StatusFromErrno(ENOSPC);
        bytes += written;
        size -= static_cast<std::size_t>(written);
        if (offset != kAtItsPosition)
            offset += written;
    }
    return {};
}

// Copies from `from` at `offset` on until `size` bytes are done or `from`
// ends (it was cut meanwhile), to the same offsets of `to`.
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
        if (Status s = WriteAll(to, block, static_cast<std::size_t>(got), offset); !s)
            return s;
        offset += got;
    }
    return {};
}

int FolderOf(Folder folder) {
    return static_cast<int>(folder);
}

// A file for the copy that has no name yet, in `folder`, or -1 where the
// system or the file system cannot make one.
int OpenUnnamedIn([[maybe_unused]] int folder, [[maybe_unused]] mode_t permissions) {
#ifdef O_TMPFILE
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
#else
    return -1;
#endif
}

// Gives the unnamed file `fd` the name `to` in `folder`; fails with EEXIST
// when taken.
Status LinkUnnamed(int folder, int fd, const char* to) {
#ifdef AT_EMPTY_PATH
    // The descriptor itself can be linked by a user with the right to; the
    // others go through its name in /proc.
    static bool linksDescriptors = true;
    if (linksDescriptors) {
        if (::linkat(fd, "", folder, to, AT_EMPTY_PATH) == 0)
            return {};
        if (errno != ENOENT && errno != EPERM)
            return LastError();
        linksDescriptors = false;
    }
#endif
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folder, to, AT_SYMLINK_FOLLOW) == 0)
        return {};
    return LastError();
}

// Moves `from` to the free name `to` in `folder`; EEXIST when `to` is
// taken. A second name first, then the first one taken away, where the
// system cannot move without replacing.
Status MoveToFreeName(int folder, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return LastError();
#endif
    if (::linkat(folder, from, folder, to, 0) != 0)
        return LastError();
    return ::unlinkat(folder, from, 0) == 0 ? Status{} : LastError();
}

// The extended attributes that say who may read a file: its access control
// list and the user's own attributes. Others (security labels, the system's
// own) are the system's to give a new file.
bool CarriesAccess([[maybe_unused]] const char* name) {
    return std::strcmp(name, "system.posix_acl_access") == 0 || std::strncmp(name, "user.", 5) == 0;
}

constexpr const char* kAccessList = "system.posix_acl_access";

// Gives `to` the attributes of `from` that CarriesAccess names, and takes
// from it the access list that a default list of the folder gave it where
// the file has none; false when one could not be set or taken, so that the
// copy may let in someone the file keeps out.
bool CopyAccessAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef __linux__
    char names[4096];
    const ssize_t listed = ::flistxattr(from, names, sizeof names);
    if (listed < 0 && errno != ENOTSUP && errno != ENOSYS)
        return false;
    bool allSet = true;
    bool fileHasList = false;
    for (const char* name = names; listed > 0 && name < names + listed;
         name += std::strlen(name) + 1) {
        if (!CarriesAccess(name))
            continue;
        fileHasList = fileHasList || std::strcmp(name, kAccessList) == 0;
        char value[4096];
        const ssize_t size = ::fgetxattr(from, name, value, sizeof value);
        if (size < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0)
            allSet = false;
    }
    if (!fileHasList && ::fremovexattr(to, kAccessList) != 0 && errno != ENODATA &&
        errno != ENOTSUP && errno != ENOSYS)
        allSet = false;
    return allSet;
#else
    return true;
#endif
}

// The access list of `fd` as the system keeps it, empty where it has none.
std::string AccessListOf([[maybe_unused]] int fd) {
#ifdef __linux__
    char value[4096];
    const ssize_t size = ::fgetxattr(fd, kAccessList, value, sizeof value);
    if (size > 0)
        return std::string(value, static_cast<std::size_t>(size));
#endif
    return {};
}

// Whether a copy left beside a file can be its journal: whoever could have
// put it there, or can write it now, could write the file anyway. Its
// owner is the file's, the user who runs, or root; it has no second name
// (through which someone else could have made it); write permission goes
// to its group only where that is the file's group and may write the
// file, to others only where they may write the file; and any access list
// it has is the file's own.
bool TrustsLeftCopy(int copyFd, const struct stat& copy, int fileFd, const struct stat& file) {
    if (!S_ISREG(copy.st_mode) || copy.st_nlink != 1)
        return false;
    if (copy.st_uid != file.st_uid && copy.st_uid != ::geteuid() && copy.st_uid != 0)
        return false;
    if ((copy.st_mode & S_IWGRP) && !(copy.st_gid == file.st_gid && (file.st_mode & S_IWGRP)))
        return false;
    if ((copy.st_mode & S_IWOTH) && !(file.st_mode & S_IWOTH))
        return false;
    const std::string copyList = AccessListOf(copyFd);
    return copyList.empty() || (copy.st_gid == file.st_gid && copyList == AccessListOf(fileFd));
}

// Takes the lock without waiting: true when taken or when the file system
// has none; `busy` tells a lock another process holds.
bool TryLock(int fd, bool& busy, Status& failed) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        busy = errno == EWOULDBLOCK;
        // A file system without locks converts as it did before there were any.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            return true;
        failed = LastError();
        return false;
    }
}

} // namespace

FolderResult NativeSystem::HoldFolder(const char* directory) {
    const char* const path = directory[0] ? directory : ".";
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A folder the user may search but not list still holds files to
    // convert; only its flush needs it readable.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (fd < 0)
        return {kNoFolder, LastError()};
    return {fd, {}};
}

void NativeSystem::ReleaseFolder(Folder folder) {
    if (folder != kNoFolder)
        ::close(FolderOf(folder));
}

FileToConvert NativeSystem::OpenToConvert(Folder folder, const char* name) {
    FileToConvert opened;
    // Without O_NONBLOCK a FIFO put in the file's place would hold the run
    // forever; for regular files the flag changes nothing.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(FolderOf(folder), name, O_RDWR | kFlags);
    opened.writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EPERM))
        fd = ::openat(FolderOf(folder), name, O_RDONLY | kFlags);
    if (fd < 0) {
        // O_NOFOLLOW tells a link at the name by ELOOP; a folder cannot be
        // opened for writing.
        opened.notAFile = errno == ELOOP || errno == EISDIR;
        opened.status = LastError();
        return opened;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        opened.status = LastError();
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        opened.notAFile = true;
        opened.status = StatusFromErrno(EINVAL);
        ::close(fd);
        return opened;
    }
    opened.file = fd;
    opened.size = static_cast<std::int64_t>(info.st_size);
    opened.identity = IdentityOf(info);
    opened.links = static_cast<std::uint32_t>(info.st_nlink);
    return opened;
}

LeftCopy NativeSystem::OpenLeftCopy(Folder folder, const char* name, const FileToConvert& file) {
    struct stat fileInfo;
    if (::fstat(DescriptorOf(file.file), &fileInfo) != 0)
        return {kNoFile, LastError(), false};
    const int fd =
        ::openat(FolderOf(folder), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int failure = errno;
        // A copy this user may not read is another's affair, unless it is
        // one the run would trust: the file then stays as it is.
        struct stat atName;
        if ((failure == EACCES || failure == ELOOP) &&
            (::fstatat(FolderOf(folder), name, &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
             !TrustsLeftCopy(-1, atName, DescriptorOf(file.file), fileInfo)))
            return {kNoFile, {}, false};
        return {kNoFile, StatusFromErrno(failure), false};
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const Status failed = LastError();
        ::close(fd);
        return {kNoFile, failed, false};
    }
    if (!TrustsLeftCopy(fd, info, DescriptorOf(file.file), fileInfo)) {
        ::close(fd);
        return {kNoFile, {}, false};
    }
    return {fd, {}, true};
}

Status NativeSystem::Lock(File file, std::int32_t waitMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        bool busy = false;
        Status failed;
        if (TryLock(DescriptorOf(file), busy, failed))
            return {};
        if (!busy)
            return failed;
        if (Clock::now() >= giveUp || InterruptRequested())
            return StatusFromErrno(EACCES);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ReadResult NativeSystem::ReadAt(File file, void* buffer, std::int32_t size, std::int64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(DescriptorOf(file), buffer, static_cast<std::size_t>(size),
                                    static_cast<off_t>(offset));
        if (got >= 0)
            return {static_cast<std::int32_t>(got), {}};
        if (errno != EINTR)
            return {0, LastError()};
    }
}

Status NativeSystem::WriteAt(File file, const void* bytes, std::int32_t size, std::int64_t offset) {
    return WriteAll(DescriptorOf(file), static_cast<const char*>(bytes),
                    static_cast<std::size_t>(size), static_cast<off_t>(offset));
}

Status NativeSystem::SizeOf(File file, std::int64_t& size) {
    struct stat info;
    if (::fstat(DescriptorOf(file), &info) != 0)
        return LastError();
    size = static_cast<std::int64_t>(info.st_size);
    return {};
}

Status NativeSystem::StampOf(File file, FileStamp& stamp) {
    struct stat info;
    if (::fstat(DescriptorOf(file), &info) != 0)
        return LastError();
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    stamp.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return {};
}

Status NativeSystem::SetLength(File file, std::int64_t length) {
    while (::ftruncate(DescriptorOf(file), static_cast<off_t>(length)) != 0) {
        if (errno != EINTR)
            return LastError();
    }
    return {};
}

Status NativeSystem::Touch(File file) {
    return ::futimens(DescriptorOf(file), nullptr) == 0 ? Status{} : LastError();
}

Status NativeSystem::Flush(File file) {
    while (::fdatasync(DescriptorOf(file)) != 0) {
        if (errno == EINTR)
            continue;
        // A file that cannot be flushed (a pipe, a special file system)
        // has nowhere more stable to go.
        if (errno == EINVAL || errno == EROFS)
            return {};
        return LastError();
    }
    return {};
}

Status NativeSystem::Close(File file) {
    return ::close(DescriptorOf(file)) == 0 ? Status{} : LastError();
}

NewCopy NativeSystem::CreateCopy(Folder folder, File like, const char* name) {
    const int from = DescriptorOf(like);
    struct stat info;
    if (::fstat(from, &info) != 0)
        return {kNoFile, LastError(), false};
    const mode_t permissions = info.st_mode & 0777;

    NewCopy copy;
    int fd = OpenUnnamedIn(FolderOf(folder), permissions);
    if (fd < 0) {
        // No unnamed file here: the copy takes the name asked for, if free.
        copy.named = true;
        fd = ::openat(FolderOf(folder), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      permissions);
    }
    if (fd < 0) {
        copy.status = LastError();
        return copy;
    }
    copy.file = fd;
    // The mode of a new file loses what the umask takes away; a private
    // file must never get a copy that others can read, nor a shared one a
    // private copy. A copy that cannot carry the file's owner, group or
    // access list is kept to its owner alone rather than left open wider.
    struct stat made;
    const bool ownerKept =
        (::fstat(fd, &made) == 0 && made.st_uid == info.st_uid && made.st_gid == info.st_gid) ||
        ::fchown(fd, info.st_uid, info.st_gid) == 0;
    const bool accessKept = CopyAccessAttributes(from, fd) && ownerKept;
    const mode_t mode = accessKept ? permissions : (permissions & 0700);
    bool busy = false;
    // The mode is set last: taking a list the folder gave leaves its mask
    // in the group's bits.
    const bool ready =
        (::fstat(fd, &made) == 0 && (made.st_mode & 07777) == mode) || ::fchmod(fd, mode) == 0;
    if (!ready)
        copy.status = LastError();
    if (!ready || !TryLock(fd, busy, copy.status)) {
        ::close(fd);
        if (copy.named)
            ::unlinkat(FolderOf(folder), name, 0);
        copy.file = kNoFile;
    }
    return copy;
}

Status NativeSystem::CopyBytes(File source, File target, std::int64_t size) {
    const int from = DescriptorOf(source);
    const int to = DescriptorOf(target);
    if (size == 0)
        return {};
#ifdef __linux__
    // Once a file system has said that it cannot share blocks, the run
    // asks no more: its files all lie in one folder.
    static bool clonesFailed = false;
    if (!clonesFailed) {
        if (::ioctl(to, FICLONE, from) == 0) {
            // A clone takes the file as it is now, which may be past `size`.
            return ::ftruncate(to, static_cast<off_t>(size)) == 0 ? Status{} : LastError();
        }
        clonesFailed = errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL ||
                       errno == ENOTTY || errno == ENOSYS;
    }
    loff_t offset = 0;
    while (offset < size) {
        loff_t at = offset;
        const ssize_t copied =
            ::copy_file_range(from, &at, to, &offset, static_cast<std::size_t>(size - offset), 0);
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
    return CopyThroughMemory(from, to, offset, static_cast<off_t>(size));
#else
    return CopyThroughMemory(from, to, 0, static_cast<off_t>(size));
#endif
}

Status NativeSystem::NameCopy(Folder folder, File copy, const char* from, const char* to) {
    if (from)
        return MoveToFreeName(FolderOf(folder), from, to);
    return LinkUnnamed(FolderOf(folder), DescriptorOf(copy), to);
}

Status NativeSystem::Rename(Folder folder, const char* from, const char* to) {
    return ::renameat(FolderOf(folder), from, FolderOf(folder), to) == 0 ? Status{} : LastError();
}

Status NativeSystem::Remove(Folder folder, const char* name) {
    return ::unlinkat(FolderOf(folder), name, 0) == 0 ? Status{} : LastError();
}

Status NativeSystem::FlushDirectory(Folder folder) {
    while (::fsync(FolderOf(folder)) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EINVAL && errno != EROFS)
            return LastError();
        break;
    }
    return {};
}

bool NativeSystem::FlushesVolumes() {
#ifdef __linux__
    return true;
#else
    return false;
#endif
}

bool NativeSystem::FlushVolume([[maybe_unused]] File file) {
#ifdef __linux__
    return ::syncfs(DescriptorOf(file)) == 0;
#else
    return false;
#endif
}

NameHolds NativeSystem::WhatNameHolds(Folder folder, const char* name, const FileToConvert& file) {
    struct stat atName;
    if (::fstatat(FolderOf(folder), name, &atName, AT_SYMLINK_NOFOLLOW) != 0)
        return NameHolds::Nothing;
    if (S_ISLNK(atName.st_mode) && ::fstatat(FolderOf(folder), name, &atName, 0) != 0)
        return NameHolds::Other; // a link that leads nowhere
    return IdentityOf(atName) == file.identity ? NameHolds::TheFile : NameHolds::Other;
}

Status NativeSystem::Write(File file, const void* bytes, std::int32_t size) {
    return WriteAll(DescriptorOf(file), static_cast<const char*>(bytes),
                    static_cast<std::size_t>(size), kAtItsPosition);
}

File NativeSystem::StandardOutput() {
    return STDOUT_FILENO;
}

File NativeSystem::StandardError() {
    return STDERR_FILENO;
}

} // namespace platform
