// The second half of a conversion: the file rewritten from its backup, both
// already open, through the input and output translations.
//
// Closes both, the backup first, and reports what failed. After a failure
// the file holds what was written before it; the backup is never written.
#pragma once

#include "convert/opened_file.h"

// True when the file holds all of its converted bytes; false when a failure
// left it short, and its backup then holds the only whole copy of its old
// bytes.
bool Rewrite(OpenedFile& backup, OpenedFile& file);
