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

// The names the program gives its own copies of a file's old bytes: the
// backup's path with "~" and two digits in place of "BAK" ("notes.~00"),
// so that they fit wherever the backup's path fits.
inline constexpr int kCopyNames = 100;

// The path of copy name `attempt` (0-99) of `paths`.
void CopyPath(const ConversionPaths& paths, int attempt, char (&into)[kConversionPathSize]);

// Whether the bare `name` is one the program gives its copies: a dot, "~"
// and two digits at its end. Such a file is never converted.
bool IsCopyName(const char* name);

// Whether the bare copy name `copy` belongs to the backup of `paths`: its
// name up to the "~" is the backup's up to "BAK".
bool IsCopyOf(const char* copy, const ConversionPaths& paths);
