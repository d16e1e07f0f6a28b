// The name of a file's backup: the file's name without its extension,
// followed by ".BAK", beside the file.
//
// A pure function of the name and the code page's lead bytes, so that tests
// can try any code page. Not here: whether that name is usable, or names the
// file itself; the copy finds that out.
#pragma once

#include "platform/code_page.h"

#include <cstdint>

// Every part of a name is kept to this many bytes.
inline constexpr std::int32_t kNamePartLimit = 255;

// Drive ("C:"), folder part with the separator that may be added, base,
// ".BAK" and the NUL: the longest backup path any name can give.
inline constexpr std::int32_t kBackupPathSize = 2 + kNamePartLimit + 1 + kNamePartLimit + 4 + 1;

struct BackupPath {
    char text[kBackupPathSize];
};

// The backup path of `name` (NUL-terminated, of any length). Only one-byte
// characters count as separators ('/', '\') or dots; the second byte of a
// two-byte character is never tested. The folder part and the base are
// each cut to their first 255 bytes, or 254 where the 255th byte begins a
// two-byte character.
BackupPath BackupNameOf(const char* name, const platform::LeadBytes& leadBytes);
