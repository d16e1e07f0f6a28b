// What a copy of a file carries of it on POSIX besides its bytes: owner,
// group, permission bits, access list and the user's extended attributes,
// so that the copy lets in no one the file keeps out; and whether a
// journal a stopped run left holds the file's own access list.
#pragma once

#include "platform/platform.h"
#include "platform/posix/file_calls.h"

#include <cstdint>
#include <sys/stat.h>

namespace platform::posix {

// Gives the new copy `to`, made in `folder`, the owner, group, access
// list, extended attributes and permission bits of the file `from` on the
// device `device`, whose access the open found to be `file`. A copy that
// cannot carry the file's owner, group or access list is kept to its owner
// alone.
Status CarryAttributes(int from, std::uint64_t device, const FileAccess& file, int to,
                       HeldFolder& folder);

// Whether `copyFd` has no access list, or the one of `fileFd` (none where
// `fileFd` is -1). A list the run cannot read whole is taken for another's.
bool AccessListIsTheFiles(int copyFd, int fileFd);

} // namespace platform::posix
