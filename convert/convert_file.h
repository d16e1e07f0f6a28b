// The conversion of one file: copy it to its backup (the name with the
// extension "BAK"), then rewrite it from that backup so that every line
// ends in CR LF.
//
// The file is rewritten only from the copy this call has just made: when
// the copy fails, or the backup would be the file itself, the file is left
// as it was. Every failure is reported on standard error and ends only this
// call. The backup stays on disk whatever the outcome.
#pragma once

// `name` is the path of the file, of up to 518 bytes (a directory part and
// a bare name).
void ConvertFile(const char* name);
