#include "cli/file_finder.h"

#include <cstring>

FileFinder::FileFinder() : handle(0), first(1) {
    Reset();
}

FileFinder::~FileFinder() {
    Close();
}

void FileFinder::Reset() {
    Close(); // a search still open would otherwise be lost
    std::memset(pattern, 0, sizeof pattern);
    findData = platform::FindData{};
    handle = 0;
    first = 1;
}

bool FileFinder::SetPattern(const char* text) {
    Reset();
    const std::size_t length = std::strlen(text);
    if (length >= sizeof pattern)
        return false;
    std::memcpy(pattern, text, length + 1);
    return true;
}

bool FileFinder::Next() {
    if (first) {
        first = 0;
        return FindFirst();
    }
    return platform::Current().FindNext(handle, &findData);
}

bool FileFinder::FindFirst() {
    handle = platform::Current().FindFirst(pattern, &findData);
    return handle != platform::kFindFailed;
}

void FileFinder::Close() {
    if (platform::IsOpenSearch(handle))
        platform::Current().FindClose(handle);
    handle = 0;
}
