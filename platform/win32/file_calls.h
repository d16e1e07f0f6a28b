// What the Win32 sources of files and copies share: the handle of a file,
// the sharing every open allows, one try for the lock, and the open of an
// existing name that never follows a link.
#pragma once

#include "platform/platform.h"

#include <windows.h>

namespace platform::win32 {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline HANDLE HandleOf(File file) {
    return reinterpret_cast<HANDLE>(file);
}

inline File FileOf(HANDLE handle) {
    return reinterpret_cast<File>(handle);
}

// Takes the lock without waiting: true when taken or where the file system
// has none; `busy` tells a lock someone else holds, `failed` any other
// failure.
bool TakeLock(HANDLE file, bool& busy, Status& failed);

// Whether the open `file`, whose information is `info`, is a plain file:
// no device, no folder, no reparse point.
bool IsPlainFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);

// Opens the existing `path` itself, never what a reparse point leads to.
HANDLE OpenExisting(const char* path, DWORD access);

} // namespace platform::win32
