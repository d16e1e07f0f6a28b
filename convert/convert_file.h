// The conversion of one file: copy it to its backup (the name with the
// extension "BAK"), then rewrite it from that backup so that every line
// ends in CR LF.
//
// The file is rewritten only from the copy this call has just made: when
// the copy fails, or the backup would be the file itself, the file is left
// as it was. The backup is made as a new file and only then takes the
// backup's name, so whatever had that name (an older backup, a link) is
// replaced, never written through, and stays whole until the new backup is.
// While it runs, the conversion holds the file's lock, so two runs on one
// file take their turns. Every failure is reported on standard error and
// ends only this call. The backup stays on disk whatever the outcome.
#pragma once

#include "convert/kept_backups.h"

// Converts the bare `name` that a search found in the folder part
// `directory` (as typed in the pattern; empty for the current folder). A
// backup that `kept` holds is not replaced: the file is then left as it
// was. When the rewrite fails after it began to change the file, the backup
// joins `kept`.
void ConvertFile(const char* directory, const char* name, KeptBackups& kept);

// Converts the file at `path` on its own, in a run of one.
void ConvertFile(const char* path);
