#include "backup/conversion_paths.h"

#include <cstring>

DirectoryPart DirectoryPartOf(const char* path) {
    DirectoryPart directory{};
    std::memcpy(directory.text, path,
                static_cast<std::size_t>(platform::PatternDirectoryLength(path)));
    return directory;
}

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
