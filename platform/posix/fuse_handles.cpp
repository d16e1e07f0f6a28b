#include "platform/posix/fuse_handles.h"

#include "base/alloc_block.h"
#include "platform/posix/file_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/statfs.h>
#endif

namespace platform::posix {
namespace {

// The type FUSE file systems give in statfs, whether the driver works on a
// file or on a block device.
constexpr unsigned long kFuseMagic = 0x65735546;

} // namespace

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

// OnFuse for the file `fd` on `volume`, asked once a volume.
bool VolumeOnFuse(int fd, VolumeFacts& volume) {
    return VolumeTypeOf(fd, volume) == kFuseMagic;
}

// Makes the copy `fd`, whole and now named `name`, read its bytes back
// where it lies on FUSE: a driver may serve reads through the handle that
// made a file from the file as it was when opened (the FAT driver reads a
// new file's bytes as NULs until it is opened again). The copy is opened
// again by its name, checked to be the same file, and takes the old
// handle's place and its lock; where the name was taken from it meanwhile
// (another run took the copy, unlocked for a moment, for one left behind)
// the copy fails, before any byte of the file is written over. Every
// look at a file is a request to the driver: the identities are asked once
// each, the name's again only once the lock is held.
Status ReadableAgainOnFuse(Folder held, int fd, const char* name) {
    const int folder = FolderOf(held);
    struct stat copy;
    if (::fstat(fd, &copy) != 0)
        return LastError();
    VolumeFacts elsewhere;
    if (!VolumeOnFuse(fd, FactsFor(held, copy.st_dev, elsewhere)))
        return {};
    const int again =
        ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (again < 0)
        return LastError();
    Status status;
    struct stat opened;
    struct stat atName;
    if (::fstat(again, &opened) != 0 || IdentityOf(opened) != IdentityOf(copy)) {
        status = StatusFromErrno(ENOENT);
    } else {
        ::flock(fd, LOCK_UN);
        bool busy = false;
        if (!TakeLock(again, busy, status) ||
            ::fstatat(folder, name, &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
            IdentityOf(atName) != IdentityOf(opened))
            status = status ? StatusFromErrno(ENOENT) : status;
        else if (::dup3(again, fd, O_CLOEXEC) < 0)
            status = LastError();
    }
    ::close(again);
    return status;
}

namespace {

// The handles through which files on FUSE are written, by the handle they
// were opened with. A FUSE driver may lose writes made through a handle
// that has been read: the FAT driver puts a small file's new bytes past
// its end, or nowhere, once the handle has read it. A file to convert
// there gets a second handle for its writes, opened through the first so
// that it is the same file; the first still reads it and holds its lock.
// The table is indexed by descriptor, kNoWriter where a file has no second
// handle, and grows to the highest descriptor that needs one.
constexpr int kNoWriter = -1;

struct WriterTable {
    int* writers = nullptr;
    int size = 0;
};

WriterTable& Writers() {
    static WriterTable table;
    return table;
}

// Room in the table for the descriptor `fd`; false for want of memory.
bool RoomFor(int fd) {
    WriterTable& table = Writers();
    if (fd < table.size)
        return true;
    int size = table.size > 0 ? table.size : 64;
    while (size <= fd)
        size *= 2;
    auto* grown = static_cast<int*>(AllocBlock(static_cast<std::int32_t>(size * sizeof(int))));
    if (!grown)
        return false;
    for (int i = 0; i < size; ++i)
        grown[i] = i < table.size ? table.writers[i] : kNoWriter;
    FreeBlock(table.writers);
    table.writers = grown;
    table.size = size;
    return true;
}

} // namespace

int WriterOf(int fd) {
    const WriterTable& table = Writers();
    return fd >= 0 && fd < table.size && table.writers[fd] != kNoWriter ? table.writers[fd] : fd;
}

bool OpenWriter([[maybe_unused]] int fd) {
#ifdef __linux__
    if (!RoomFor(fd)) {
        errno = ENOMEM;
        return false;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const int writer = ::open(self, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (writer < 0)
        return false;
    Writers().writers[fd] = writer;
#endif
    return true;
}

void CloseWriter(int fd) {
    WriterTable& table = Writers();
    if (fd < 0 || fd >= table.size || table.writers[fd] == kNoWriter)
        return;
    ::close(table.writers[fd]);
    table.writers[fd] = kNoWriter;
}

} // namespace platform::posix
