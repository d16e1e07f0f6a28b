// What a copy of a file carries of it on POSIX besides its bytes: owner,
// group, permission bits, access list and the user's extended attributes,
// so that the copy lets in no one the file keeps out; and the same look,
// the other way, at a copy a stopped run left, to tell whether it can be
// the file's journal.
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

// Whether the copy `copyFd` (-1 where it could not be opened), whose
// status is `copy`, left beside the file `fileFd`, whose access is `file`,
// can be the file's journal: no one gained by planting it.
bool TrustsLeftCopy(int copyFd, const struct stat& copy, int fileFd, const FileAccess& file);

} // namespace platform::posix
