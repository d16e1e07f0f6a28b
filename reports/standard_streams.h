// The program's standard output and standard error as text streams: each
// LF goes out as CR LF, like every text the program writes.
//
// Standard output keeps a 4,096-byte buffer, written out by
// FlushStandardOutput and at normal exit. Standard error keeps nothing: each
// call's text is handed over before the call returns, in one piece when it
// is 4,096 bytes or fewer once translated. Both go to the streams of the
// System in use at the time of the hand-over. Failures are not reported:
// there is nowhere left to report them.
#pragma once

#include <initializer_list>

void WriteStandardOutput(const char* text);
// Writes out what standard output holds. The program leaves that to its
// exit; only tests call this, to see what was written.
void FlushStandardOutput();

void WriteStandardError(const char* text);
// The texts one after another, handed over as if they were one text.
void WriteStandardError(std::initializer_list<const char*> texts);
