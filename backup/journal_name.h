// The names of a file's journals: the copies of its old bytes that stand
// beside it while it is written over, and that a stopped run leaves for
// the next one to give the file back from.
//
// A journal is named after the whole bare name of the one file it belongs
// to, "~" and two digits added as a last extension ("LICENSE.txt.~00"), so
// that no other file of the folder (LICENSE beside LICENSE.txt) ever takes
// it for its own, and the name of the file it belongs to can be read back
// from it. A pure function of the name and the code page's lead bytes.
#pragma once

#include "platform/code_page.h"

#include <cstddef>
#include <cstdint>

// A journal name is kept to the longest bare name file systems take.
inline constexpr std::int32_t kJournalNameSize = 256;

// How many journals one file may have at once: ".~00" to ".~99".
inline constexpr int kJournalNames = 100;

// The name of journal `attempt` (0-99) of the file with the bare `name`.
// Where the name and ".~NN" would pass 255 bytes, the name is cut to its
// first 242 bytes (241 where the 242nd begins a two-byte character) and
// "~" and eight hexadecimal digits of a hash of the whole name follow, so
// that two long names that begin alike mostly get journals of their own.
// Such a journal cannot be read back to the name of its file, and names
// can be found that share it: the run obeys none that two names of its
// folder lead to (backup/found_journals.h).
void JournalNameOf(const char* name, int attempt, const platform::LeadBytes& leadBytes,
                   char (&into)[kJournalNameSize]);

// Whether the journals of the bare `name` are named after its cut and
// hash rather than after the whole name.
bool JournalNameIsCut(const char* name);

// Whether the bare `name` is one the program gives its journals: a dot,
// "~" and two digits at its end. Such a file is never converted.
bool IsJournalName(const char* name);

// The bare name of the file that the journal `journal` belongs to: the
// journal's name without its ".~NN".
void OwnerNameOf(const char* journal, char (&into)[kJournalNameSize]);
