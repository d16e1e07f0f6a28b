// The directory search on Windows: the system's own, which matches the
// pattern (directory part, wildcards, short names) by the rules users know.
// Its find record is copied into the program's FindData field by field.
#include "platform/native_system.h"
#include "platform/win32/held_folder.h"

#include <cstring>
#include <windows.h>

namespace platform {
namespace {

static_assert(sizeof(WIN32_FIND_DATAA::cFileName) == kNameFieldSize);

void CopyEntry(const WIN32_FIND_DATAA& entry, FindData* found) {
    found->attributes = entry.dwFileAttributes;
    std::memcpy(found->fileName, entry.cFileName, sizeof found->fileName);
}

// Why a step found nothing: any failure but a want of memory ends the
// search as its end does.
SearchStep StopOf(DWORD code) {
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ? SearchStep::OutOfMemory
                                                                        : SearchStep::End;
}

HANDLE ToHandle(FindHandle search) {
    return reinterpret_cast<HANDLE>(search);
}

} // namespace

SearchStart NativeSystem::FindFirst(const char* pattern, FindData* found) {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return {kFindFailed, StopOf(GetLastError())};
    CopyEntry(entry, found);
    return {reinterpret_cast<FindHandle>(search), SearchStep::Found};
}

SearchStart NativeSystem::FindFirstIn(Folder folder, const char* namePattern, FindData* found) {
    return FindFirst(PathIn(folder, namePattern).text, found);
}

SearchStep NativeSystem::FindNext(FindHandle search, FindData* found) {
    if (!IsOpenSearch(search))
        return SearchStep::End;
    WIN32_FIND_DATAA entry;
    if (!FindNextFileA(ToHandle(search), &entry))
        return StopOf(GetLastError());
    CopyEntry(entry, found);
    return SearchStep::Found;
}

void NativeSystem::FindClose(FindHandle search) {
    if (IsOpenSearch(search))
        ::FindClose(ToHandle(search));
}

} // namespace platform
