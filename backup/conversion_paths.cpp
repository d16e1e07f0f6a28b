/*
 * Gathers a file's own name and its backup's, and makes its journal names on demand.
 */
#include "backup/conversion_paths.h"

#include <cstring>

ConversionPaths PathsOf(const char* name, const platform::LeadBytes& leadBytes) {
    ConversionPaths paths{};
    std::strcpy(paths.file, name);
    std::strcpy(paths.backup, BackupNameOf(name, leadBytes).text);
    // Only the address is kept: `leadBytes` must outlive the result.
    paths.leadBytes = &leadBytes;
    return paths;
}

void CopyPath(const ConversionPaths& paths, int attempt, char (&into)[kJournalNameSize]) {
    JournalNameOf(paths.file, attempt, *paths.leadBytes, into);
}
