#include "platform/posix/copy_attributes.h"

#include "platform/posix/file_calls.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace platform::posix {
namespace {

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
bool CopyAccessAttributes([[maybe_unused]] int from, [[maybe_unused]] VolumeFacts& volume,
                          [[maybe_unused]] int to, [[maybe_unused]] bool inherited,
                          bool& listChanged) {
    listChanged = false;
#ifdef __linux__
    // A volume that keeps no extended attributes (FAT and exFAT through
    // FUSE) is not asked again.
    char names[4096];
    const ssize_t listed = volume.noAttributes ? 0 : ::flistxattr(from, names, sizeof names);
    if (listed < 0 && errno != ENOTSUP && errno != ENOSYS)
        return false;
    if (listed < 0)
        volume.noAttributes = true;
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

// Whether a call failed only because the file system holds no such
// attribute at all (FAT has no owners and no modes).
bool AttributeIsMissing(int number) {
    return number == ENOSYS || number == EOPNOTSUPP || number == ENOTTY;
}

} // namespace

namespace {

// Whether new files made in `folder` get an access list of their own from
// its default one; asked once a held folder.
bool GivesDefaultList([[maybe_unused]] HeldFolder& folder) {
#ifdef __linux__
    VolumeFacts& facts = folder.volume;
    if (!facts.defaultListAsked) {
        facts.defaultListAsked = true;
        facts.givesDefaultList =
            ::fgetxattr(folder.fd, "system.posix_acl_default", nullptr, 0) >= 0 ||
            (errno != ENODATA && errno != ENOTSUP && errno != ENOSYS);
    }
    return facts.givesDefaultList;
#else
    return false;
#endif
}

} // namespace

// Gives the new copy `to` the owner, group, access list, extended
// attributes and permission bits of the file (`from`, whose access is
// `file`), each only where it differs. The mode of a new file loses what
// the umask takes away; a private file must never get a copy that others
// can read, nor a shared one a private copy. A copy that cannot carry the
// file's owner, group or access list is kept to its owner alone rather
// than left open wider. A file system that holds no modes shows every file
// with the same ones: a copy that shows no more than it should wants none.
Status CarryAttributes(int from, std::uint64_t device, const FileAccess& file, int to,
                       HeldFolder& folder) {
    const bool inherited = GivesDefaultList(folder);
    VolumeFacts elsewhere;
    VolumeFacts& volume =
        FactsFor(reinterpret_cast<Folder>(&folder), static_cast<dev_t>(device), elsewhere);
    struct stat made;
    if (::fstat(to, &made) != 0)
        return LastError();
    const bool ownerKept = (made.st_uid == file.owner && made.st_gid == file.group) ||
                           ::fchown(to, file.owner, file.group) == 0;
    bool listChanged = false;
    const bool accessKept =
        CopyAccessAttributes(from, volume, to, inherited, listChanged) && ownerKept;
    const mode_t permissions = file.mode & 0777;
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

// The lists are read into fixed buffers: a list longer than a buffer is not
// one the run can match.
bool AccessListIsTheFiles([[maybe_unused]] int copyFd, [[maybe_unused]] int fileFd) {
#ifdef __linux__
    char copyList[4096];
    const ssize_t copySize = ::fgetxattr(copyFd, kAccessList, copyList, sizeof copyList);
    if (copySize <= 0)
        return copySize == 0 || errno != ERANGE;
    char fileList[4096];
    const ssize_t fileSize =
        fileFd < 0 ? -1 : ::fgetxattr(fileFd, kAccessList, fileList, sizeof fileList);
    return fileSize == copySize &&
           std::memcmp(copyList, fileList, static_cast<std::size_t>(copySize)) == 0;
#else
    return true;
#endif
}

} // namespace platform::posix
