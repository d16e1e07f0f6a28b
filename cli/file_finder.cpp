/*
 * Runs a folder search as a cursor: the first Next opens it from the stored pattern and folder,
 * later ones continue it through `handle`. SetPattern resets everything, so SearchIn must come
 * after it and before the first Next.
 */
#include "cli/file_finder.h"

#include "platform/path_rules.h"

#include <cstring>

// `handle` needs its value before the body runs, since Reset closes an open search.
FileFinder::FileFinder() : handle(0), folder(platform::kNoFolder), alsoPattern(nullptr), first(1) {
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
    folder = platform::kNoFolder;
    alsoPattern = nullptr;
    first = 1;
}

bool FileFinder::SetPattern(const char* text) {
    Reset();
    const std::size_t length = std::strlen(text);
    // The NUL takes a byte too: 259 characters fit in 260 bytes, 260 do not.
    if (length >= sizeof pattern)
        return false;
    std::memcpy(pattern, text, length + 1);
    return true;
}

void FileFinder::SearchIn(platform::Folder held) {
    SearchIn(held, nullptr);
}

void FileFinder::SearchIn(platform::Folder held, const char* also) {
    folder = held;
    // Only the pointer is kept; the text must last until the first Next.
    alsoPattern = also;
}

platform::SearchStep FileFinder::Next() {
    if (first) {
        first = 0;
        return FindFirst();
    }
    return platform::Current().FindNext(handle, &findData);
}

platform::SearchStep FileFinder::FindFirst() {
    platform::System& system = platform::Current();
    // Without a held folder, `alsoPattern` is ignored.
    const platform::SearchStart start =
        folder == platform::kNoFolder ? system.FindFirst(pattern, &findData)
        : alsoPattern
            ? system.FindEitherIn(folder, platform::NamePartOf(pattern), alsoPattern, &findData)
            : system.FindFirstIn(folder, platform::NamePartOf(pattern), &findData);
    handle = start.search;
    return start.step;
}

void FileFinder::Close() {
    if (platform::IsOpenSearch(handle))
        platform::Current().FindClose(handle);
    handle = 0;
}
