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
// Where a file system lacks a step (FAT and exFAT through FUSE have no
// unnamed files, no hard links, no rename that refuses to replace, no
// owners or modes), each falls back to what is there and keeps the same
// promise; FUSE drivers get a handle of their own for a file's writes and
// a copy opened again for its reads, and their files are flushed one by
// one, as a volume flush reaches none of their disks.
#include "platform/native_system.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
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
    // A file system that has no unnamed files (FAT, exFAT, most FUSE
    // drivers) is not asked again: the run's files all lie in one folder.
    static bool unnamedMissing = false;
    if (unnamedMissing)
        return -1;
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        unnamedMissing = true;
    return fd;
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

// Whether a failure of one way to move to a free name says only that the
// file system has no such way (FUSE drivers and FAT: EINVAL, ENOSYS,
// EPERM for hard links), so that the next way is tried.
bool WayIsMissing(int number) {
    return number == EINVAL || number == ENOSYS || number == EOPNOTSUPP || number == EPERM ||
           number == EMLINK;
}

// Whether `fd` is still the file at `name` in `folder`.
bool StillAt(int fd, int folder, const char* name) {
    struct stat held;
    struct stat atName;
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
           IdentityOf(held) == IdentityOf(atName);
}

// Moves `from` onto the free name `to` where the file system can only
// rename by replacing: the name is first taken by an empty file of the
// program's own, made only where nothing has the name and locked at once,
// and the rename then replaces that file alone. Both names are the
// journal names of the one file whose lock the run holds, so no other run
// is at work on them; a placeholder a killed run left reads as an
// unfinished copy, and the next run removes it.
Status MoveOntoPlaceholder(int folder, const char* from, const char* to) {
    const int placeholder =
        ::openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0)
        return LastError();
    Status status;
    bool ours = ::flock(placeholder, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    ours = ours && StillAt(placeholder, folder, to);
    if (!ours) {
        status = StatusFromErrno(EEXIST);
    } else if (::renameat(folder, from, folder, to) != 0) {
        status = LastError();
        ::unlinkat(folder, to, 0);
    }
    ::close(placeholder);
    return status;
}

// Moves `from` to the free name `to` in `folder`; EEXIST when `to` is
// taken. Each way is tried only until the file system shows that it lacks
// it (the run's files all lie in one folder): a rename that refuses to
// replace; a second name, then the first taken away; a placeholder that
// holds the name until the rename replaces it. No way ever replaces a name
// that another file has.
Status MoveToFreeName(int folder, const char* from, const char* to) {
    static bool renamesWithoutReplacing = true;
    static bool links = true;
#ifdef RENAME_NOREPLACE
    if (renamesWithoutReplacing) {
        if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
            return {};
        if (!WayIsMissing(errno))
            return LastError();
        renamesWithoutReplacing = false;
    }
#endif
    if (links) {
        if (::linkat(folder, from, folder, to, 0) == 0)
            return ::unlinkat(folder, from, 0) == 0 ? Status{} : LastError();
        if (!WayIsMissing(errno))
            return LastError();
        links = false;
    }
    return MoveOntoPlaceholder(folder, from, to);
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
// the file has none (`inherited`: the folder has a default list, the only
// way a new file gets one); false when one could not be set or taken, so
// that the copy may let in someone the file keeps out. `listChanged` tells
// whether the copy's access list was set or taken, which changes its mode.
bool CopyAccessAttributes([[maybe_unused]] int from, [[maybe_unused]] int to,
                          [[maybe_unused]] bool inherited, bool& listChanged) {
    listChanged = false;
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
        listChanged = listChanged || std::strcmp(name, kAccessList) == 0;
        char value[4096];
        const ssize_t size = ::fgetxattr(from, name, value, sizeof value);
        if (size < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0)
            allSet = false;
    }
    if (!fileHasList && inherited) {
        listChanged = true;
        if (::fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP &&
            errno != ENOSYS)
            allSet = false;
    }
    return allSet;
#else
    return true;
#endif
}

// Whether new files made in `folder` get an access list of their own from
// its default one. Asked once: the run's copies are all made in one folder.
bool GivesDefaultList([[maybe_unused]] int folder) {
#ifdef __linux__
    static int asked = -1;
    static bool gives = true;
    if (asked != folder) {
        asked = folder;
        gives = ::fgetxattr(folder, "system.posix_acl_default", nullptr, 0) >= 0 ||
                (errno != ENODATA && errno != ENOTSUP && errno != ENOSYS);
    }
    return gives;
#else
    return false;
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

// Whether a call failed only because the file system holds no such
// attribute at all (FAT has no owners and no modes).
bool AttributeIsMissing(int number) {
    return number == ENOSYS || number == EOPNOTSUPP || number == ENOTTY;
}

// Gives the new copy `to` the owner, group, access list, extended
// attributes and permission bits of the file (`from`, whose status is
// `file`), each only where it differs. The mode of a new file loses what
// the umask takes away; a private file must never get a copy that others
// can read, nor a shared one a private copy. A copy that cannot carry the
// file's owner, group or access list is kept to its owner alone rather
// than left open wider. A file system that holds no modes shows every file
// with the same ones: a copy that shows no more than it should wants none.
Status CarryAttributes(int from, const struct stat& file, int to, bool inherited) {
    struct stat made;
    if (::fstat(to, &made) != 0)
        return LastError();
    const bool ownerKept = (made.st_uid == file.st_uid && made.st_gid == file.st_gid) ||
                           ::fchown(to, file.st_uid, file.st_gid) == 0;
    bool listChanged = false;
    const bool accessKept = CopyAccessAttributes(from, to, inherited, listChanged) && ownerKept;
    const mode_t permissions = file.st_mode & 0777;
    const mode_t wanted = accessKept ? permissions : (permissions & 0700);
    // The mode is set last, and looked at again where the access list
    // changed: setting or taking one leaves its mask in the group's bits.
    if ((!listChanged || ::fstat(to, &made) == 0) && (made.st_mode & 07777) == wanted)
        return {};
    if (::fchmod(to, wanted) == 0)
        return {};
    const int failure = errno;
    if (AttributeIsMissing(failure) && ::fstat(to, &made) == 0 &&
        (made.st_mode & 0777 & ~wanted) == 0)
        return {};
    return StatusFromErrno(failure);
}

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

// Whether `a` and `b` are one name but for the case of ASCII letters.
bool SameButForCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

const char* BareNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Whether `folder` holds an entry spelled exactly `name`. Where a name is
// found (it stats) but no entry is spelled so, the file system folded the
// name onto an entry of another spelling.
bool ListsSpelling(int folder, const char* name) {
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return true;
    DIR* entries = ::fdopendir(own);
    if (!entries) {
        ::close(own);
        return true;
    }
    bool listed = false;
    while (const struct dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, name) == 0) {
            listed = true;
            break;
        }
    }
    ::closedir(entries);
    return listed;
}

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
    return SameButForCase(BareNameOf(opened), BareNameOf(name)) &&
           std::strcmp(BareNameOf(opened), BareNameOf(name)) != 0 && !ListsSpelling(folder, name);
#else
    return false;
#endif
}

// The type FUSE file systems give in statfs, whether the driver works on a
// file or on a block device.
constexpr unsigned long kFuseMagic = 0x65735546;

// Whether the volume of `fd` is served by a FUSE driver. Measured on the
// FUSE drivers of FAT, exFAT and NTFS, a volume flush reaches none of their
// disks with a flush of its cache, where a file's flush does on exFAT and
// NTFS: their files are flushed one by one.
bool OnFuse([[maybe_unused]] int fd) {
#ifdef __linux__
    struct statfs volume;
    return ::fstatfs(fd, &volume) == 0 && static_cast<unsigned long>(volume.f_type) == kFuseMagic;
#else
    return false;
#endif
}

// OnFuse for the file `fd` on the device `device`, asked once a device: a
// run's files lie in one folder, on one volume.
bool DeviceOnFuse([[maybe_unused]] int fd, [[maybe_unused]] dev_t device) {
#ifdef __linux__
    static bool asked = false;
    static dev_t askedDevice = 0;
    static bool onFuse = false;
    if (!asked || askedDevice != device) {
        asked = true;
        askedDevice = device;
        onFuse = OnFuse(fd);
    }
    return onFuse;
#else
    return false;
#endif
}

// Makes the copy `fd`, whole and now named `name`, read its bytes back: a
// FUSE driver may serve reads through the handle that made a file from
// the file as it was when opened (the FAT driver reads a new file's bytes
// as NULs until it is opened again). The copy is opened again by its name,
// checked to be the same file, and takes the old handle's place and its
// lock; where the name was taken from it meanwhile (another run took the
// copy, unlocked for a moment, for one left behind) the copy fails, before
// any byte of the file is written over.
Status ReadableAgain(int folder, int fd, const char* name) {
    const int again =
        ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (again < 0)
        return LastError();
    Status status;
    if (!StillAt(again, folder, name) || !StillAt(fd, folder, name)) {
        status = StatusFromErrno(ENOENT);
    } else {
        ::flock(fd, LOCK_UN);
        bool busy = false;
        if (!TryLock(again, busy, status) || !StillAt(again, folder, name))
            status = status ? StatusFromErrno(ENOENT) : status;
        else if (::dup3(again, fd, O_CLOEXEC) < 0)
            status = LastError();
    }
    ::close(again);
    return status;
}

// The handles through which files on FUSE are written, by the handle they
// were opened with. A FUSE driver may lose writes made through a handle
// that has been read: the FAT driver puts a small file's new bytes past
// its end, or nowhere, once the handle has read it. A file to convert
// there gets a second handle for its writes, opened through the first so
// that it is the same file; the first still reads it and holds its lock.
std::unordered_map<int, int>& Writers() {
    static std::unordered_map<int, int> writers;
    return writers;
}

// The handle to write the file `fd` through.
int WriterOf(int fd) {
    const auto found = Writers().find(fd);
    return found == Writers().end() ? fd : found->second;
}

// Gives the file `fd`, open for writing on FUSE, a handle of its own for
// writes; false where none could be opened.
bool OpenWriter([[maybe_unused]] int fd) {
#ifdef __linux__
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const int writer = ::open(self, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (writer < 0)
        return false;
    Writers()[fd] = writer;
#endif
    return true;
}

// Closes the file's own handle for writes, where it has one.
void CloseWriter(int fd) {
    const auto found = Writers().find(fd);
    if (found == Writers().end())
        return;
    ::close(found->second);
    Writers().erase(found);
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
    if (opened.writable && DeviceOnFuse(fd, info.st_dev) && !OpenWriter(fd)) {
        opened.status = LastError();
        ::close(fd);
        return opened;
    }
    opened.file = fd;
    opened.size = static_cast<std::int64_t>(info.st_size);
    opened.identity = IdentityOf(info);
    opened.links = static_cast<std::uint32_t>(info.st_nlink);
    opened.stamp = {opened.size, static_cast<std::int64_t>(info.st_ctim.tv_sec),
                    static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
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
    // The copy takes no lock of its own: the file's lock, held from before
    // the copy is made until the file is closed, tells every other run that
    // this one is at work on the file and its journal.
    copy.status = CarryAttributes(from, info, fd, GivesDefaultList(FolderOf(folder)));
    if (!copy.status) {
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
            // A clone takes the file as it is now, which may be past `size`
            // (it was written since). Cut only then: cutting a clone to the
            // length it has costs XFS and btrfs half a millisecond.
            struct stat cloned;
            if (::fstat(to, &cloned) != 0)
                return LastError();
            if (cloned.st_size == static_cast<off_t>(size))
                return {};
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
    if (!from)
        return LinkUnnamed(FolderOf(folder), DescriptorOf(copy), to);
    if (Status moved = MoveToFreeName(FolderOf(folder), from, to); !moved)
        return moved;
    return OnFuse(DescriptorOf(copy)) ? ReadableAgain(FolderOf(folder), DescriptorOf(copy), to)
                                      : Status{};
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
    if (OnFuse(DescriptorOf(file)))
        return false;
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
