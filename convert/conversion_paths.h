// The paths one conversion uses: the file, its backup and the copies of its
// old bytes, all in the folder that the search read.
//
// The backup's name is made from the found bare name alone and then joined
// to the directory part, so the cut of a long name never reaches into the
// directory part and the backup always lands beside its file. A pure
// function of its inputs, like the backup name itself.
#pragma once

#include "convert/backup_name.h"
#include "platform/platform.h"

#include <cstdint>

// A directory part shorter than a name field, then the longest backup
// name: every path of a run fits.
inline constexpr std::int32_t kConversionPathSize = platform::kNameFieldSize + kBackupPathSize;

struct ConversionPaths {
    char file[kConversionPathSize];
    char backup[kConversionPathSize];
    std::int32_t directoryLength; // of the directory part that begins every path
};

// The directory part of a pattern or path shorter than a name field (as
// every pattern of a run is), as PatternDirectoryLength finds it, on its
// own and NUL-terminated; empty when there is none.
struct DirectoryPart {
    char text[platform::kNameFieldSize];
};
DirectoryPart DirectoryPartOf(const char* path);

// The paths for the bare `name` (shorter than a name field) found in the
// directory part `directory` (as typed in the pattern; empty for the
// current folder).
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

