// What the POSIX sources of files, copies and FUSE handles share: the
// descriptor of a handle, the failure the last call left, a write of every
// byte, one try for the lock, and whether a descriptor is still at a name.
#pragma once

#include "platform/platform.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform::posix {

inline Status LastError() {
    return StatusFromErrno(errno);
}

inline int DescriptorOf(File file) {
    return static_cast<int>(file);
}

inline int FolderOf(Folder folder) {
    return static_cast<int>(folder);
}

inline FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The permission bits, owner and group of a file's status.
inline FileAccess AccessOf(const struct stat& info) {
    return {static_cast<std::uint32_t>(info.st_mode & 07777),
            static_cast<std::uint32_t>(info.st_uid), static_cast<std::uint32_t>(info.st_gid), true};
}

// What the open of `file` found of its access, or what it has now where
// the open found nothing; false where it cannot be asked.
bool AccessOfOpened(const FileToConvert& file, FileAccess& access);

// Where a write goes on a file that is written as a stream.
inline constexpr off_t kAtItsPosition = -1;

// Writes all `size` bytes at `offset`, or where the file stands for
// kAtItsPosition.
Status WriteAll(int fd, const char* bytes, std::size_t size, off_t offset);

// Takes the lock without waiting: true when taken or when the file system
// has none; `busy` tells a lock another process holds, `failed` any other
// failure.
bool TakeLock(int fd, bool& busy, Status& failed);

// The type that statfs gives the volume of the file `fd`, on the device
// `device`, asked once a device (a run's files lie in one folder, on one
// volume); 0 where it is not known.
unsigned long VolumeTypeOf(int fd, dev_t device);

// Whether the copy of the file `fd` (on the device `device`, `size` bytes
// long) may share its blocks: false once the file system has said that it
// cannot (the run's files all lie in one folder), and for a small file on
// XFS, whose copy is better written.
bool CopyMayShareBlocks(int fd, dev_t device, off_t size);

} // namespace platform::posix
