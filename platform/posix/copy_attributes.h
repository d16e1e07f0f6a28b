// What a copy of a file carries of it on POSIX besides its bytes: owner,
// group, permission bits, access list and the user's extended attributes,
// so that the copy lets in no one the file keeps out; and whether a
// journal a stopped run left holds the file's own access list.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <sys/stat.h>

namespace platform::posix {

// Gives the new copy `to` the owner, group, access list, extended
// attributes and permission bits of the file `from` on `volume`, whose
// access the open found to be `file`; `inherited` tells that the folder
// gives new files an access list of their own. A copy that cannot carry
// the file's owner, group or access list is kept to its owner alone.
Status CarryAttributes(int from, std::uint64_t volume, const FileAccess& file, int to,
                       bool inherited);

// Whether new files made in `folder` get an access list of their own from
// its default one; asked once a folder.
bool GivesDefaultList(int folder);

// Whether `copyFd` has no access list, or the one of `fileFd` (none where
// `fileFd` is -1). A list the run cannot read whole is taken for another's.
bool AccessListIsTheFiles(int copyFd, int fileFd);

} // namespace platform::posix
