// The paths one conversion uses: the file, its backup and the new file the
// backup is copied to first, all in the folder that the search read.
//
// The backup's name is made from the found bare name alone and then joined
// to the folder part, so the cut of a long name never reaches into the
// folder part and the backup always lands beside its file. A pure function
// of its inputs, like the backup name itself.
#pragma once

#include "convert/backup_name.h"
#include "platform/platform.h"

#include <cstdint>

// A folder part shorter than a name field, then the longest backup name.
inline constexpr std::int32_t kConversionPathSize = platform::kNameFieldSize + kBackupPathSize;

struct ConversionPaths {
    char file[kConversionPathSize];
    char backup[kConversionPathSize];
    std::int32_t directoryLength; // of the folder part that begins every path
    bool fits;                    // false: a path did not fit, and both are empty
};

// The folder part of a pattern or path, as PatternDirectoryLength finds it,
// on its own and NUL-terminated; empty when there is none. `fits` is false
// for a folder part of a name field or more, which no pattern has.
struct FolderPart {
    char text[platform::kNameFieldSize];
    bool fits;
};
FolderPart FolderPartOf(const char* path);

// The paths for the bare `name` found in the folder part `directory` (as
// typed in the pattern; empty for the current folder).
ConversionPaths PathsOf(const char* directory, const char* name,
                        const platform::LeadBytes& leadBytes);

// The path of the new file that the backup of `paths` is copied to before
// it takes the backup's name: the backup's path with "~" and the two digits
// of `attempt` (0-99) in place of "BAK" ("notes.~00"), so that it fits
// wherever the backup's path fits. The file is made only where that name is
// free, so another attempt takes the next name.
void TemporaryBackupPath(const ConversionPaths& paths, int attempt,
                         char (&into)[kConversionPathSize]);
