// Files, the conversion lock, names, flushes and the standard streams on
// POSIX; the copy of a file's old bytes is copy.cpp's.
//
// The folder of a run is opened once and every name is looked up from its
// descriptor (the *at calls), so that no rename of the folder, nor a link
// put in its place, redirects the run. The file to convert is opened once,
// without following a link, and every later step goes through that
// descriptor. The only lock is flock's advisory one, so other processes
// may go on reading and writing. FUSE drivers get a handle of their own
// for a file's writes (fuse_handles.h), and their files are flushed one by
// one, as a volume flush reaches none of their disks.
//
// How the folder itself is reached, one part at a time in a run as root,
// is folder_walk.h's.
#include "platform/name_order.h"
#include "platform/native_system.h"
#include "platform/path_rules.h"
#include "platform/posix/background_flush.h"
#include "platform/posix/file_calls.h"
#include "platform/posix/folder_walk.h"
#include "platform/posix/fuse_handles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif

namespace platform {

namespace posix {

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

bool TakeLock(int fd, bool& busy, Status& failed) {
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

unsigned long VolumeTypeOf([[maybe_unused]] int fd, VolumeFacts& volume) {
#ifdef __linux__
    if (!volume.typeAsked) {
        struct statfs asked;
        volume.typeAsked = true;
        volume.type = ::fstatfs(fd, &asked) == 0 ? static_cast<unsigned long>(asked.f_type) : 0;
    }
    return volume.type;
#else
    return 0;
#endif
}

bool AccessOfOpened(const FileToConvert& file, FileAccess& access) {
    if (file.access.known) {
        access = file.access;
        return true;
    }
    struct stat info;
    if (::fstat(DescriptorOf(file.file), &info) != 0)
        return false;
    access = AccessOf(info);
    return true;
}

} // namespace posix

using namespace posix;

namespace {

// How far past its old time a file's time is moved where the file system
// keeps times in steps: FAT's are two seconds.
constexpr time_t kCoarsestTimeStep = 2;

// Makes the time of `fd`, just set to now, show later than `old`: a file
// system that keeps times in steps may have rounded now back onto the
// step the file already had.
Status MoveTimePast(int fd, const struct timespec& old) {
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return LastError();
    const bool later = now.st_mtim.tv_sec > old.tv_sec ||
                       (now.st_mtim.tv_sec == old.tv_sec && now.st_mtim.tv_nsec > old.tv_nsec);
    if (later)
        return {};
    // The access time is given as it is: the exFAT driver drops a new
    // modification time that comes without one.
    const struct timespec times[2] = {now.st_atim, {old.tv_sec + kCoarsestTimeStep, 0}};
    return ::futimens(fd, times) == 0 ? Status{} : LastError();
}

#ifdef __linux__
// Whether `folder` holds an entry spelled exactly `name`. Where a name is
// found (it stats) but no entry is spelled so, the file system folded the
// name onto an entry of another spelling. The entries are read straight
// into a buffer of the stack: the C library's folder streams take theirs
// from the heap.
bool ListsSpelling(int folder, const char* name) {
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return true;
    // The layout of the records the kernel gives, as in getdents64(2).
    struct Entry {
        std::uint64_t inode;
        std::int64_t next;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    alignas(Entry) char entries[8192];
    bool listed = false;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, own, entries, sizeof entries);
        if (got < 0) {
            listed = true; // a folder that cannot be read says nothing
            break;
        }
        if (got == 0)
            break;
        for (long at = 0; at < got && !listed;) {
            const auto* entry = reinterpret_cast<const Entry*>(entries + at);
            listed = std::strcmp(entry->name, name) == 0;
            at += entry->length;
        }
        if (listed)
            break;
    }
    ::close(own);
    return listed;
}
#endif

// Whether `name`, which the file system finds, is the open file `fd` under
// another spelling: a folder that folds names (FAT, exFAT, NTFS, a
// case-folding ext4 folder) finds an entry by every spelling of it, and a
// FUSE driver may give each spelling an inode number of its own.
bool FoldedOntoFile([[maybe_unused]] int folder, [[maybe_unused]] const char* name,
                    [[maybe_unused]] int fd) {
#ifdef __linux__
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    char opened[PATH_MAX];
    const ssize_t length = ::readlink(self, opened, sizeof opened - 1);
    if (length <= 0)
        return false;
    opened[length] = '\0';
    const char* const openedName = NamePartOf(opened);
    const char* const askedName = NamePartOf(name);
    return CompareNames(openedName, askedName, CaseTies::Equal) == 0 &&
           std::strcmp(openedName, askedName) != 0 && !ListsSpelling(folder, name);
#else
    return false;
#endif
}

// Where a file system refuses to set a length (the FUSE FAT driver takes
// none but a shorter one, and refuses even the length the file has), the
// length is checked instead, and a longer one reached by writing its last
// byte, as setting it would leave it: NUL.
Status SetLengthAnotherWay(int fd, off_t length, int refusal) {
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return LastError();
    if (info.st_size == length)
        return {};
    if (info.st_size < length && refusal == EPERM)
        return WriteAll(fd, "", 1, length - 1);
    return StatusFromErrno(refusal);
}

// The largest file whose bytes are asked for as it is opened; a larger one
// is read in order, as the system reads ahead of any file.
constexpr off_t kReadAheadMostBytes = 1 << 20;

#ifdef __linux__
bool SyncVolumeOf(int fd) {
    return ::syncfs(fd) == 0;
}
#endif

} // namespace

FolderResult NativeSystem::HoldFolder(const char* directory) {
    const int fd = OpenRunFolder(directory);
    if (fd < 0)
        return {kNoFolder, LastError()};
    struct stat info;
    HeldFolder* const held = ::fstat(fd, &info) == 0 ? new (std::nothrow) HeldFolder : nullptr;
    if (!held) {
        const Status failed = errno == ENOMEM || errno == 0 ? Status{Errc::NoMemory} : LastError();
        ::close(fd);
        return {kNoFolder, failed};
    }
    held->fd = fd;
    held->volume.device = info.st_dev;
    return {reinterpret_cast<Folder>(held), {}};
}

void NativeSystem::ReleaseFolder(Folder folder) {
    HeldFolder* const held = HeldOf(folder);
    if (!held)
        return;
    ::close(held->fd);
    delete held;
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
    VolumeFacts elsewhere;
    VolumeFacts& volume = FactsFor(folder, info.st_dev, elsewhere);
    if (opened.writable && VolumeOnFuse(fd, volume) && !OpenWriter(fd)) {
        opened.status = LastError();
        ::close(fd);
        return opened;
    }
    // A file to convert is read whole, its copy made and then its rewrite,
    // after the flush of its batch: the disk reads a small one meanwhile.
    // Where the copy shares the file's blocks (btrfs; XFS for a file above
    // 1 MiB), nothing else reads it before its rewrite, and a file not yet
    // in memory would keep the rewrite waiting for the disk. Where it
    // cannot, the copy reads the file at once, and nothing is asked.
#ifdef POSIX_FADV_WILLNEED
    if (info.st_size > 0 && info.st_size <= kReadAheadMostBytes &&
        CopyMayShareBlocks(fd, volume, info.st_size))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
#endif
    opened.file = fd;
    opened.size = static_cast<std::int64_t>(info.st_size);
    opened.identity = IdentityOf(info);
    opened.links = static_cast<std::uint32_t>(info.st_nlink);
    opened.access = AccessOf(info);
    opened.mayHoldHoles = static_cast<std::int64_t>(info.st_blocks) * 512 < opened.size;
    opened.stamp = {opened.size, static_cast<std::int64_t>(info.st_ctim.tv_sec),
                    static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
    return opened;
}

Status NativeSystem::TryLock(File file) {
    bool busy = false;
    Status failed;
    if (TakeLock(DescriptorOf(file), busy, failed))
        return {};
    return busy ? StatusFromErrno(EACCES) : failed;
}

std::int64_t NativeSystem::MonotonicMilliseconds() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void NativeSystem::Pause(std::int32_t milliseconds) {
    struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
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
    return WriteAll(WriterOf(DescriptorOf(file)), static_cast<const char*>(bytes),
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
    const int fd = WriterOf(DescriptorOf(file));
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        if (errno == EINTR)
            continue;
        return SetLengthAnotherWay(fd, static_cast<off_t>(length), errno);
    }
    return {};
}

Status NativeSystem::Touch(File file) {
    const int fd = WriterOf(DescriptorOf(file));
    struct stat before;
    if (::fstat(fd, &before) != 0 || ::futimens(fd, nullptr) != 0)
        return LastError();
    return MoveTimePast(fd, before.st_mtim);
}

Status NativeSystem::Flush(File file) {
    while (::fdatasync(WriterOf(DescriptorOf(file))) != 0) {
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
    CloseWriter(DescriptorOf(file));
    return ::close(DescriptorOf(file)) == 0 ? Status{} : LastError();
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

void NativeSystem::BeginVolumeFlush([[maybe_unused]] File file) {
#ifdef __linux__
    // On FUSE no child is forked for a flush that would fail: the await,
    // with none begun, tells the failure. Elsewhere the child only syncs.
    if (!OnFuse(DescriptorOf(file)))
        BeginBackgroundFlush(DescriptorOf(file), SyncVolumeOf);
#endif
}

bool NativeSystem::AwaitVolumeFlush() {
#ifdef __linux__
    return AwaitBackgroundFlush();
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
    if (IdentityOf(atName) == file.identity ||
        FoldedOntoFile(FolderOf(folder), name, DescriptorOf(file.file)))
        return NameHolds::TheFile;
    return NameHolds::Other;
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
