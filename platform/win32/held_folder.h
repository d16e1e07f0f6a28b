// The folder a run holds on Win32, as the files and the search there reach
// it: names stay paths, joined to the folder's.
#pragma once

#include "platform/platform.h"

#include <windows.h>

namespace platform {

// The path of a name in a held folder, where it fits (empty where not).
struct FolderPath {
    char text[4 * MAX_PATH + 16];
};

// The path of the bare `name` in `folder`: joined to the folder's path as
// typed, or to its whole long-form path where that would pass the
// system's path limit.
FolderPath PathIn(Folder folder, const char* name);

} // namespace platform
