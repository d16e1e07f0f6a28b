/*
 * Fills in a file's path and its backup's, makes journal names from the first, and tells whether
 * the backup could be the file itself. True means only that it is possible; false needs a single
 * link and two ASCII paths that differ after folding.
 */
#include "backup/conversion_paths.h"

#include <cstring>

ConversionPaths PathsOf(const char* name, const platform::LeadBytes& leadBytes) {
    ConversionPaths paths{};
    std::strcpy(paths.file, name);
    std::strcpy(paths.backup, BackupNameOf(name, leadBytes).text);
    paths.leadBytes = &leadBytes;
    return paths;
}

void CopyPath(const ConversionPaths& paths, int attempt, char (&into)[kJournalNameSize]) {
    JournalNameOf(paths.file, attempt, *paths.leadBytes, into);
}

namespace {

// The length of `name` without its trailing dots and spaces.
std::size_t FoldedLength(const char* name) {
    std::size_t length = std::strlen(name);
    while (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' '))
        --length;
    return length;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool OutsideAscii(const char* name) {
    // Where char is signed, bytes from 0x80 up are negative, and without the cast the test would
    // never hold.
    for (; *name != '\0'; ++name)
        if (static_cast<unsigned char>(*name) >= 0x80)
            return true;
    return false;
}

} // namespace

bool BackupMayBeTheFile(const ConversionPaths& paths, std::uint32_t links) {
    if (links != 1 || OutsideAscii(paths.file) || OutsideAscii(paths.backup) ||
        std::strchr(paths.backup, '~') != nullptr)
        return true;
    const std::size_t length = FoldedLength(paths.file);
    if (length != FoldedLength(paths.backup))
        return false;
    // For a.bak the backup is a.BAK: both have length 5 and match once lowered, so the answer is
    // true.
    for (std::size_t i = 0; i < length; ++i)
        if (LowerAscii(paths.file[i]) != LowerAscii(paths.backup[i]))
            return false;
    return true;
}
