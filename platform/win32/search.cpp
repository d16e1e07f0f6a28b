// The directory search on Windows: the system's own, which matches the
// pattern (directory part, wildcards, short names) by the rules users know.
// Its find record is copied into the program's FindData field by field.
#include "platform/native_system.h"

#include <cstring>
#include <windows.h>

namespace platform {
namespace {

static_assert(sizeof(WIN32_FIND_DATAA::cFileName) == kNameFieldSize);

void CopyEntry(const WIN32_FIND_DATAA& entry, FindData* found) {
    found->attributes = entry.dwFileAttributes;
    std::memcpy(found->fileName, entry.cFileName, sizeof found->fileName);
}

// A search that ends finds nothing more; only a want of memory is told.
Errc SearchErrorOf(DWORD code) {
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ? Errc::NoMemory
                                                                        : Errc::None;
}

HANDLE ToHandle(FindHandle search) {
    return reinterpret_cast<HANDLE>(search);
}

} // namespace

FindHandle NativeSystem::FindFirst(const char* pattern, FindData* found) {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        lastSearchError_ = SearchErrorOf(GetLastError());
        return kFindFailed;
    }
    CopyEntry(entry, found);
    return reinterpret_cast<FindHandle>(search);
}

bool NativeSystem::FindNext(FindHandle search, FindData* found) {
    WIN32_FIND_DATAA entry;
    if (!IsOpenSearch(search) || !FindNextFileA(ToHandle(search), &entry)) {
        lastSearchError_ = IsOpenSearch(search) ? SearchErrorOf(GetLastError()) : Errc::None;
        return false;
    }
    CopyEntry(entry, found);
    return true;
}

void NativeSystem::FindClose(FindHandle search) {
    if (IsOpenSearch(search))
        ::FindClose(ToHandle(search));
}

} // namespace platform
