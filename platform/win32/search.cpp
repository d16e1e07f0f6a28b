// The directory search on Windows: the system's own, which matches the
// pattern (directory part, wildcards, short names) by the rules users know.
// Its find record is copied into the program's FindData field by field.
#include "base/alloc_block.h"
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

// A search of the system's, and the pattern of a second one to make once
// it ends, where FindEitherIn asked for two: its `alsoPattern` first.
struct TwoSearches {
    HANDLE search = INVALID_HANDLE_VALUE;
    std::uint8_t matched = kMatchesName;
    FolderPath next{};
};

TwoSearches* SearchOf(FindHandle handle) {
    return IsOpenSearch(handle) ? reinterpret_cast<TwoSearches*>(handle) : nullptr;
}

// Starts the system's search for `path` in `searches`; false where it
// found nothing, `stop` then saying why.
bool Start(TwoSearches& searches, const char* path, std::uint8_t matched, FindData* found,
           SearchStep& stop) {
    WIN32_FIND_DATAA entry;
    searches.search = FindFirstFileA(path, &entry);
    searches.matched = matched;
    if (searches.search == INVALID_HANDLE_VALUE) {
        stop = StopOf(GetLastError());
        return false;
    }
    CopyEntry(entry, found);
    found->matched = matched;
    return true;
}

// The next entry of `searches`, going on to the second search where the
// first ends.
SearchStep Next(TwoSearches& searches, FindData* found) {
    WIN32_FIND_DATAA entry;
    if (searches.search != INVALID_HANDLE_VALUE && FindNextFileA(searches.search, &entry)) {
        CopyEntry(entry, found);
        found->matched = searches.matched;
        return SearchStep::Found;
    }
    // Only a search that ended at its end, not one that failed on the way,
    // goes on to the second.
    const DWORD code =
        searches.search == INVALID_HANDLE_VALUE ? ERROR_NO_MORE_FILES : GetLastError();
    if (searches.search != INVALID_HANDLE_VALUE)
        ::FindClose(searches.search);
    searches.search = INVALID_HANDLE_VALUE;
    if (code != ERROR_NO_MORE_FILES || searches.next.text[0] == '\0')
        return StopOf(code);
    const FolderPath path = searches.next;
    searches.next.text[0] = '\0';
    SearchStep stop = SearchStep::End;
    return Start(searches, path.text, kMatchesName, found, stop) ? SearchStep::Found : stop;
}

// Starts the search for `path`, or for `also` first and then `path`.
SearchStart StartSearches(const char* path, const FolderPath* also, FindData* found) {
    auto* searches = NewInBlock<TwoSearches>();
    if (!searches)
        return {kFindFailed, SearchStep::OutOfMemory};
    if (also) {
        std::strcpy(searches->next.text, path);
        path = also->text;
    }
    SearchStep step = SearchStep::End;
    if (Start(*searches, path, also ? kMatchesAlso : kMatchesName, found, step))
        step = SearchStep::Found;
    else if (step == SearchStep::End &&
             (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES))
        step = Next(*searches, found); // the second search, where there is one
    if (step != SearchStep::Found) {
        DeleteInBlock(searches);
        return {kFindFailed, step};
    }
    return {reinterpret_cast<FindHandle>(searches), step};
}

} // namespace

SearchStart NativeSystem::FindFirst(const char* pattern, FindData* found) {
    return StartSearches(pattern, nullptr, found);
}

SearchStart NativeSystem::FindFirstIn(Folder folder, const char* namePattern, FindData* found) {
    return FindFirst(PathIn(folder, namePattern).text, found);
}

SearchStart NativeSystem::FindEitherIn(Folder folder, const char* namePattern,
                                       const char* alsoPattern, FindData* found) {
    const FolderPath also = PathIn(folder, alsoPattern);
    return StartSearches(PathIn(folder, namePattern).text, &also, found);
}

SearchStep NativeSystem::FindNext(FindHandle search, FindData* found) {
    TwoSearches* open = SearchOf(search);
    return open ? Next(*open, found) : SearchStep::End;
}

void NativeSystem::FindClose(FindHandle search) {
    TwoSearches* open = SearchOf(search);
    if (!open)
        return;
    if (open->search != INVALID_HANDLE_VALUE)
        ::FindClose(open->search);
    DeleteInBlock(open);
}

} // namespace platform
