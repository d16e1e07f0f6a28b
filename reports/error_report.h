// The error report: one message, ": ", the error's text and an LF, written
// unbuffered to standard error through the output translation, in one piece
// so that reports never interleave with other output.
#pragma once

// Reports `errorText` after `message` (which may be empty, and is then left
// out with its ": ").
void ReportError(const char* message, const char* errorText);
