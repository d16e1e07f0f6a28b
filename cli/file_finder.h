// FileFinder: a cursor over one directory search for a wildcard pattern.
//
// It owns the search it starts and closes it when it is closed, reset or
// destroyed. It lists nothing and skips nothing: each entry that the system
// matches is in `findData` after a Next that returned true.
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
    // The next matching entry into `findData`; false when there is none.
    bool Next();
    void Close();

    char pattern[platform::kNameFieldSize];
    platform::FindData findData;

private:
    // Starts the search with the first entry; the first Next calls it.
    bool FindFirst();

    platform::FindHandle handle;
    std::uint8_t first;
};
