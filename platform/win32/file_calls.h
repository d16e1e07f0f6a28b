// What the Win32 sources of files and copies share: the handle of a file,
// the sharing every open allows, one try for the lock, the opens of an
// existing name that never follow a link, the one call that tells what an
// open handle reaches, and the name and the removal given through a handle.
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

// What the system shows of the file an open handle reaches: its attributes,
// volume, index and names. Every look at what stands at a name is made
// through this one call, so that a test can show a reparse point (a
// symbolic link, a junction) where the system it runs on makes none: Wine
// shows a Unix link to a Windows program as the file it leads to.
using FileInformationCall = BOOL(WINAPI*)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);

// For tests: puts `call` in the place of the system's (null puts the
// system's back) and gives back the one that was in use.
FileInformationCall ReplaceFileInformationCall(FileInformationCall call);

bool InformationOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info);

// Whether the open `file`, whose information is `info`, is a plain file:
// no device, no folder, no reparse point.
bool IsPlainFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);

// Opens the existing file `path` itself, never what a reparse point leads
// to; a folder is not opened.
HANDLE OpenExisting(const char* path, DWORD access);

// Opens whatever stands at `path` itself, a folder or a reparse point
// too, to look at it, move it or remove it.
HANDLE OpenItself(const char* path, DWORD access);

// Opens the plain file at `path` itself for `access`, only where it is the
// very file open as `file`: a copy is moved or removed by its name so,
// whatever else may have come to stand there. INVALID_HANDLE_VALUE with
// `failed` set where not.
HANDLE OpenSameFile(const char* path, HANDLE file, DWORD access, Status& failed);

// Gives the file open as `file` (with DELETE access) the name `path`,
// replacing a file or link that has it where `replace` says so; never a
// folder. The move is made on the file the handle holds, whatever has
// since come to stand at its old name.
Status GiveName(HANDLE file, const char* path, bool replace);

// Removes the file open as `file` (with DELETE access, and where it may
// be read-only, FILE_WRITE_ATTRIBUTES): a read-only one is the program's
// own all the same.
Status RemoveThrough(HANDLE file);

} // namespace platform::win32
