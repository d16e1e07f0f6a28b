// The names one conversion uses: the file, its backup and its journals,
// all bare names in the folder that the run holds.
//
// The backup's name is made from the found bare name alone, so the cut of
// a long name never reaches into the folder part and the backup always
// lands beside its file. A pure function of its inputs, like the backup
// name itself.
#pragma once

#include "backup/backup_name.h"
#include "backup/journal_name.h"
#include "platform/platform.h"

#include <bitset>
#include <cstdint>

// The longest backup name: every name of a run fits.
inline constexpr std::int32_t kConversionNameSize = platform::kNameFieldSize + kBackupPathSize;

struct ConversionNames {
    char file[kConversionNameSize];
    char backup[kConversionNameSize];
    const platform::LeadBytes* leadBytes; // of the code page the names are in
};

// The names for the bare `name` (shorter than a name field).
ConversionNames NamesOf(const char* name, const platform::LeadBytes& leadBytes);

// A set of a file's journal names, "notes.txt.~00" to "notes.txt.~99", by
// number: see JournalNameOf.
using JournalNumbers = std::bitset<kJournalNames>;

// The name of journal `attempt` (0-99) of the file of `names`.
void JournalNameAt(const ConversionNames& names, int attempt, char (&into)[kJournalNameSize]);

// Whether the backup's name may lead to the file of `names` itself, which
// has `links` names: where it has another, that may be the backup's; where
// it has one, only a file system that folds names can make the two names
// one, and only where they are equal but for the case of ASCII letters and
// trailing dots and spaces, where either holds a byte outside ASCII (which
// folding tables reach), or where the backup's name holds a "~" (a short
// 8.3 name that may be the file's). Elsewhere nothing need be asked.
bool BackupMayBeTheFile(const ConversionNames& names, std::uint32_t links);
