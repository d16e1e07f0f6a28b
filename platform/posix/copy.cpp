// The copy of a file's old bytes on POSIX: made, filled and named, and a
// copy a stopped run left opened to be checked.
//
// The copy goes to an unnamed file where Linux offers one, linked in only
// when it is whole; it shares blocks where the file system can (not for a
// small file on XFS), then lets the kernel copy, and only then moves the
// bytes through this process.
// Where a file system has no unnamed files (FAT, exFAT and NTFS through
// FUSE), the copy is made at a free journal name and keeps it.
#include "platform/native_system.h"
#include "platform/posix/copy_attributes.h"
#include "platform/posix/file_calls.h"
#include "platform/posix/fuse_handles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#endif

namespace platform {

using namespace posix;

namespace {

#ifdef __linux__
// XFS writes over a file's own blocks in place, but one its copy shares
// is copied on write, and the blocks claimed for that are given back at
// the file's close: a clone and the rewrite after it cost more than
// writing the copy's bytes afresh, for 20,000 files of 4 KiB (0.55 of the
// time to disk) and still for files of 1 MiB (0.84). btrfs writes every
// block anew in any case, and there the clone is the cheaper.
constexpr off_t kLargestWrittenCopyOnXfs = 1 << 20;

// Whether the file `fd`, on `volume`, lies on XFS.
bool OnXfs(int fd, VolumeFacts& volume) {
    return VolumeTypeOf(fd, volume) == XFS_SUPER_MAGIC;
}
#endif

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

// Copies [offset, end) of `from` to the same offsets of `to` (fewer where
// `from` was cut meanwhile): by the kernel where `kernelCopies`, and where
// it cannot copy between these two files, through memory.
Status CopyRange(int from, int to, off_t offset, off_t end, [[maybe_unused]] bool kernelCopies) {
#ifdef __linux__
    while (kernelCopies && offset < end) {
        loff_t at = offset;
        loff_t next = offset;
        const ssize_t copied =
            ::copy_file_range(from, &at, to, &next, static_cast<std::size_t>(end - offset), 0);
        if (copied == 0)
            return {};
        if (copied > 0) {
            offset = next;
            continue;
        }
        if (errno == EINTR)
            continue;
        // Where the kernel cannot copy between these two files, the
        // offset still marks what is done, and the bytes go through memory.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF)
            break;
        return LastError();
    }
#endif
    return CopyThroughMemory(from, to, offset, end);
}

// Copies the first `size` bytes of `from` range of data by range, so that
// the copy gets no blocks where the file has a hole; a trailing hole is
// made by the copy's length. A file system that shows no holes shows one
// range, and the copy is a plain one.
Status CopyDataRanges(int from, int to, off_t size, bool kernelCopies) {
    off_t offset = 0;
    off_t copiedEnd = 0;
    while (offset < size) {
        off_t start = ::lseek(from, offset, SEEK_DATA);
        if (start < 0) {
            if (errno == ENXIO)
                break; // holes to the end, or the file was cut meanwhile
            if (errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS)
                return LastError();
            start = offset; // no holes shown
        }
        if (start >= size)
            break;
        off_t end = ::lseek(from, start, SEEK_HOLE);
        if (end < 0 || end > size)
            end = size;
        if (Status s = CopyRange(from, to, start, end, kernelCopies); !s)
            return s;
        copiedEnd = end;
        offset = end;
    }
    // What the file ends in is a hole up to the length it has now (fewer
    // bytes than `size` where it was cut meanwhile).
    const off_t length = ::lseek(from, 0, SEEK_END);
    if (length < 0)
        return LastError();
    const off_t wanted = length < size ? length : size;
    if (wanted <= copiedEnd)
        return {};
    return ::ftruncate(to, wanted) == 0 ? Status{} : LastError();
}

// A file for the copy that has no name yet, in `folder`, or -1 where the
// system or the file system cannot make one.
int OpenUnnamedIn([[maybe_unused]] HeldFolder& folder, [[maybe_unused]] mode_t permissions) {
#ifdef O_TMPFILE
    // A file system that has no unnamed files (FAT, exFAT, most FUSE
    // drivers) is not asked again.
    if (folder.volume.noUnnamedFiles)
        return -1;
    const int fd = ::openat(folder.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        folder.volume.noUnnamedFiles = true;
    return fd;
#else
    return -1;
#endif
}

// Gives the unnamed file `fd` the name `to` in `folder`; fails with EEXIST
// when taken.
Status LinkUnnamed(HeldFolder& folder, int fd, const char* to) {
#ifdef AT_EMPTY_PATH
    // The descriptor itself can be linked by a user with the right to; the
    // others go through its name in /proc.
    if (!folder.volume.linksThroughProc) {
        if (::linkat(fd, "", folder.fd, to, AT_EMPTY_PATH) == 0)
            return {};
        if (errno != ENOENT && errno != EPERM)
            return LastError();
        folder.volume.linksThroughProc = true;
    }
#endif
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folder.fd, to, AT_SYMLINK_FOLLOW) == 0)
        return {};
    return LastError();
}

} // namespace

bool posix::CopyMayShareBlocks([[maybe_unused]] int fd, [[maybe_unused]] VolumeFacts& volume,
                               [[maybe_unused]] off_t size) {
#ifdef __linux__
    return !volume.clonesFail && (size > kLargestWrittenCopyOnXfs || !OnXfs(fd, volume));
#else
    return false;
#endif
}

Journal NativeSystem::OpenJournal(Folder folder, const char* name, const FileToConvert& file) {
    Journal journal;
    FileAccess fileAccess;
    if (!AccessOfOpened(file, fileAccess)) {
        journal.status = LastError();
        return journal;
    }
    const int fd =
        ::openat(FolderOf(folder), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (fd < 0) {
        const int failure = errno;
        // A link is no journal, nor anything but a regular file; a regular
        // file this user may not read is a journal that cannot be read.
        const bool none = failure == ELOOP ||
                          (failure == EACCES &&
                           ::fstatat(FolderOf(folder), name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           !S_ISREG(info.st_mode));
        journal.status = none ? Status{Errc::NotFound} : StatusFromErrno(failure);
        return journal;
    }
    if (::fstat(fd, &info) != 0) {
        journal.status = LastError();
        ::close(fd);
        return journal;
    }
    if (!S_ISREG(info.st_mode)) {
        journal.status = {Errc::NotFound};
        ::close(fd);
        return journal;
    }
    journal.file = fd;
    journal.links = static_cast<std::uint32_t>(info.st_nlink);
    journal.access = AccessOf(info);
    journal.ownerIsFiles = info.st_uid == fileAccess.owner;
    journal.listIsFiles =
        AccessListIsTheFiles(fd, info.st_gid == fileAccess.group ? DescriptorOf(file.file) : -1);
    return journal;
}

NewCopy NativeSystem::CreateCopy(Folder folder, const FileToConvert& like, const char* name) {
    const int from = DescriptorOf(like.file);
    FileAccess access;
    if (!AccessOfOpened(like, access))
        return {kNoFile, LastError(), false};
    const mode_t permissions = access.mode & 0777;

    NewCopy copy;
    HeldFolder* const held = HeldOf(folder);
    if (!held) {
        copy.status = {Errc::NotFound};
        return copy;
    }
    int fd = OpenUnnamedIn(*held, permissions);
    if (fd < 0) {
        // No unnamed file here: the copy takes the name asked for, if free.
        // Whoever may open it by that name could read the bytes to come
        // through a handle opened now, so it is born its owner's alone, and
        // takes the file's owner, list and mode before it holds a byte.
        copy.named = true;
        fd = ::openat(FolderOf(folder), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      S_IRUSR | S_IWUSR);
    }
    if (fd < 0) {
        copy.status = LastError();
        return copy;
    }
    copy.file = fd;
    // The copy takes no lock of its own: the file's lock, held from before
    // the copy is made until the file is closed, tells every other run that
    // this one is at work on the file and its journal.
    copy.status = CarryAttributes(from, like.identity.volume, access, fd, *held);
    if (!copy.status) {
        ::close(fd);
        if (copy.named)
            ::unlinkat(FolderOf(folder), name, 0);
        copy.file = kNoFile;
    }
    return copy;
}

Status NativeSystem::CopyBytes(Folder folder, File source, File target, std::int64_t size,
                               bool mayHoldHoles) {
    const int from = DescriptorOf(source);
    const int to = DescriptorOf(target);
    if (size == 0)
        return {};
    bool kernelCopies = true;
#ifdef __linux__
    // The copy lies in the held folder: its volume decides whether blocks
    // can be shared with it.
    VolumeFacts elsewhere;
    VolumeFacts& volume = HeldOf(folder) ? HeldOf(folder)->volume : elsewhere;
    if (!volume.clonesFail) {
        // Where the copy is better written, the kernel's copy would share
        // the blocks all the same.
        kernelCopies = CopyMayShareBlocks(from, volume, static_cast<off_t>(size));
        if (kernelCopies) {
            // A clone shares the file's blocks, and so its holes.
            if (::ioctl(to, FICLONE, from) == 0) {
                // A clone takes the file as it is now, which may be past
                // `size` (it was written since). Cut only then: cutting a
                // clone to the length it has costs XFS and btrfs half a
                // millisecond.
                struct stat cloned;
                if (::fstat(to, &cloned) != 0)
                    return LastError();
                if (cloned.st_size == static_cast<off_t>(size))
                    return {};
                return ::ftruncate(to, static_cast<off_t>(size)) == 0 ? Status{} : LastError();
            }
            volume.clonesFail = errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL ||
                                errno == ENOTTY || errno == ENOSYS;
        }
    }
#endif
    if (!mayHoldHoles)
        return CopyRange(from, to, 0, static_cast<off_t>(size), kernelCopies);
    return CopyDataRanges(from, to, static_cast<off_t>(size), kernelCopies);
}

Status NativeSystem::DataAt(File file, std::int64_t offset, DataRange& range) {
    const int fd = DescriptorOf(file);
    const off_t start = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (start < 0) {
        if (errno == ENXIO) {
            range = {kNoMoreData, kNoMoreData};
            return {};
        }
        // A system or file system that cannot tell holes shows none.
        if (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) {
            range = {offset, kNoMoreData};
            return {};
        }
        return LastError();
    }
    const off_t end = ::lseek(fd, start, SEEK_HOLE);
    if (end < 0)
        return LastError();
    range = {static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)};
    return {};
}

Status NativeSystem::NameCopy(Folder folder, File copy, const char* from, const char* to) {
    HeldFolder* const held = HeldOf(folder);
    if (!held)
        return {Errc::NotFound};
    if (!from)
        return LinkUnnamed(*held, DescriptorOf(copy), to);
    // A copy made at its name keeps it.
    if (std::strcmp(from, to) != 0)
        return StatusFromErrno(EINVAL);
    return ReadableAgainOnFuse(folder, DescriptorOf(copy), to);
}

} // namespace platform
