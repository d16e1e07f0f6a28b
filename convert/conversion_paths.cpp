/*
 * Joins a directory part to a bare name in fixed-size buffers, and makes and recognises the
 * numbered names of copies. CopyPath starts from the backup path that PathsOf filled, so PathsOf
 * comes first.
 */
#include "convert/conversion_paths.h"

#include <cstring>

DirectoryPart DirectoryPartOf(const char* path) {
    DirectoryPart directory{};
    // No NUL is copied; the zeroed struct supplies it, provided the length stays below the field's
    // size.
    std::memcpy(directory.text, path,
                static_cast<std::size_t>(platform::PatternDirectoryLength(path)));
    return directory;
}

ConversionPaths PathsOf(const char* directory, const char* name,
                        const platform::LeadBytes& leadBytes) {
    ConversionPaths paths{};
    const std::size_t directoryLength = std::strlen(directory);
    const BackupPath backupName = BackupNameOf(name, leadBytes);
    std::memcpy(paths.file, directory, directoryLength);
    std::strcpy(paths.file + directoryLength, name);
    std::memcpy(paths.backup, directory, directoryLength);
    std::strcpy(paths.backup + directoryLength, backupName.text);
    paths.directoryLength = static_cast<std::int32_t>(directoryLength);
    return paths;
}

void CopyPath(const ConversionPaths& paths, int attempt, char (&into)[kConversionPathSize]) {
    std::memcpy(into, paths.backup, sizeof into);
    const std::size_t length = std::strlen(into);
    // Every backup path ends in "BAK".
    char* const extension = into + length - 3;
    // Three characters replace three, so the NUL stays where it is.
    extension[0] = '~';
    // Attempt 7 gives "~07"; 100 would wrap round to "~00".
    extension[1] = static_cast<char>('0' + attempt / 10 % 10);
    extension[2] = static_cast<char>('0' + attempt % 10);
}

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

bool IsCopyName(const char* name) {
    const std::size_t length = std::strlen(name);
    // Keeps end[-4] inside the name; ".~07" alone still passes.
    if (length < 4)
        return false;
    const char* end = name + length;
    return end[-4] == '.' && end[-3] == '~' && IsDigit(end[-2]) && IsDigit(end[-1]);
}

