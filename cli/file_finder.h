// FileFinder: a cursor over one search of a folder for a wildcard pattern.
//
// It owns the search it starts and closes it when it is closed, reset or
// destroyed. It lists nothing and skips nothing: each entry that the system
// matches is in `findData` after a Next that gave Found, and the step that
// gave none says why the search stopped.
#pragma once

#include "platform/platform.h"

#include <cstdint>

class FileFinder {
public:
    FileFinder();
    ~FileFinder();
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // Back to fresh: no search, an empty pattern, the next Next starts.
    void Reset();
    // Reset, then takes the pattern. False when it does not fit in
    // `pattern` (260 bytes or more); the pattern then stays empty.
    bool SetPattern(const char* text);
    // Searches the held `folder` for the name part of the pattern, rather
    // than the folder the pattern's folder part names when the search
    // starts: the names found are then those of the folder that the run
    // converts in, whatever is renamed or linked in its place meanwhile.
    void SearchIn(platform::Folder folder);
    // The same, and in the same read of the folder the names that match
    // `alsoPattern` too, each entry's `matched` telling which it matched.
    void SearchIn(platform::Folder folder, const char* alsoPattern);
    // The next matching entry into `findData` (Found), or why there is
    // none: the end, or a search that ran out of memory and left entries
    // out. Past its end a search stays there.
    platform::SearchStep Next();
    void Close();

    char pattern[platform::kNameFieldSize];
    platform::FindData findData;

private:
    // Starts the search with the first entry; the first Next calls it.
    platform::SearchStep FindFirst();

    platform::FindHandle handle;
    platform::Folder folder;
    const char* alsoPattern;
    std::uint8_t first;
};
