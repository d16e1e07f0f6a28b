// Which journals a run obeys.
//
// Giving a journal back moves its bytes into the file and then removes it:
// the bytes go from the journal's owner to the file's owner, so the two
// must be one person. A run that may give its copy the file's owner does,
// root included, so that a journal of a user's file is that user's.
#pragma once

#include "platform/platform.h"

// Whether the journal that the system showed as `journal` may be given
// back to the file whose access is `file`: it is the file owner's, it has
// one name (no one made it through another), no one who may not write the
// file may write it, and it lets in no one the file keeps out. A journal
// this user could not open is never obeyed.
bool MayObey(const platform::Journal& journal, const platform::FileAccess& file);
