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

// What a run learns of the volume that holds its folder as it goes, so
// that each question is asked of it once. It lives with the held folder,
// from HoldFolder to ReleaseFolder: the run owns it, the process does not.
struct VolumeFacts {
    dev_t device = 0;       // of the folder
    unsigned long type = 0; // what statfs calls its file system; 0 until asked
    bool typeAsked = false;
    bool clonesFail = false;       // it has said that it cannot share blocks
    bool noUnnamedFiles = false;   // it refuses O_TMPFILE
    bool linksThroughProc = false; // a descriptor is linked by its name in /proc
    bool noAttributes = false;     // it keeps no extended attributes
    bool defaultListAsked = false;
    bool givesDefaultList = false; // the folder gives new files a list of their own
};

// A folder that a run holds: its descriptor and what the run learns of its
// volume. The Folder handle of the POSIX system points to one.
struct HeldFolder {
    int fd = -1;
    VolumeFacts volume;
};

inline HeldFolder* HeldOf(Folder folder) {
    return folder == kNoFolder ? nullptr : reinterpret_cast<HeldFolder*>(folder);
}

inline int FolderOf(Folder folder) {
    const HeldFolder* const held = HeldOf(folder);
    return held ? held->fd : -1;
}

// The facts of the held folder's volume for a file on the device `device`:
// those of the folder where the file lies on its volume, else `elsewhere`
// (a file mounted over a name of the folder), which knows nothing yet.
inline VolumeFacts& FactsFor(Folder folder, dev_t device, VolumeFacts& elsewhere) {
    HeldFolder* const held = HeldOf(folder);
    if (held && held->volume.device == device)
        return held->volume;
    elsewhere = {};
    elsewhere.device = device;
    return elsewhere;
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

// The type that statfs gives the volume `volume` of the file `fd`, asked
// once; 0 where it is not known.
unsigned long VolumeTypeOf(int fd, VolumeFacts& volume);

// Whether the copy of the file `fd` (on `volume`, `size` bytes long) may
// share its blocks: false once the file system has said that it cannot,
// and for a small file on XFS, whose copy is better written.
bool CopyMayShareBlocks(int fd, VolumeFacts& volume, off_t size);

} // namespace platform::posix
