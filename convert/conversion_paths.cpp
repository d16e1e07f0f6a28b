#include "convert/conversion_paths.h"

#include <cstring>

namespace {

// Puts the `length` bytes of `part` at `at` in `into` if they fit before
// the NUL that must follow; gives where the next part goes, or -1.
std::int32_t Put(char* into, std::int32_t at, const char* part, std::size_t length) {
    if (at < 0 || length >= static_cast<std::size_t>(kConversionPathSize - at))
        return -1;
    std::memcpy(into + at, part, length);
    into[at + static_cast<std::int32_t>(length)] = '\0';
    return at + static_cast<std::int32_t>(length);
}

} // namespace

FolderPart FolderPartOf(const char* path) {
    FolderPart folder{};
    const std::int32_t length = platform::PatternDirectoryLength(path);
    folder.fits = length < platform::kNameFieldSize;
    if (folder.fits)
        std::memcpy(folder.text, path, static_cast<std::size_t>(length));
    return folder;
}

ConversionPaths PathsOf(const char* directory, const char* name,
                        const platform::LeadBytes& leadBytes) {
    ConversionPaths paths{};
    const std::size_t directoryLength = std::strlen(directory);
    const BackupPath backupName = BackupNameOf(name, leadBytes);
    const std::int32_t fileEnd =
        Put(paths.file, Put(paths.file, 0, directory, directoryLength), name, std::strlen(name));
    const std::int32_t backupEnd =
        Put(paths.backup, Put(paths.backup, 0, directory, directoryLength), backupName.text,
            std::strlen(backupName.text));
    paths.fits = fileEnd >= 0 && backupEnd >= 0;
    if (!paths.fits) {
        paths.file[0] = '\0';
        paths.backup[0] = '\0';
        return paths;
    }
    paths.directoryLength = static_cast<std::int32_t>(directoryLength);
    return paths;
}

void CopyPath(const ConversionPaths& paths, int attempt, char (&into)[kConversionPathSize]) {
    std::memcpy(into, paths.backup, sizeof into);
    const std::size_t length = std::strlen(into);
    // Every backup path ends in "BAK".
    char* const extension = into + length - 3;
    extension[0] = '~';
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
    if (length < 4)
        return false;
    const char* end = name + length;
    return end[-4] == '.' && end[-3] == '~' && IsDigit(end[-2]) && IsDigit(end[-1]);
}

bool IsCopyOf(const char* copy, const ConversionPaths& paths) {
    const char* backupName = paths.backup + paths.directoryLength;
    const std::size_t stem = std::strlen(backupName) - 3;
    return IsCopyName(copy) && std::strlen(copy) == stem + 3 &&
           std::strncmp(copy, backupName, stem) == 0;
}
