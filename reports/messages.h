// The program's messages: all seven that it writes on standard error, each
// headed by the manual's line for it (cli/eolmend.1, MESSAGES), and the one
// way they are reported.
//
// Every message rings the bell and stands on a line of its own. All but the
// refused pattern's are followed by ": ", the user's text for the failure
// (reports/error_texts.h) and a line end, in one hand-over.
#pragma once

#include "platform/platform.h"
#include "reports/error_texts.h"

struct Message {
    const char* text;
    bool givesReason; // whether the text for the failure follows
};

// Backup File Error !  The copy of the file's old bytes could not be made,
// the file would be its own backup, it could not be opened or its lock
// could not be had, or a copy a stopped run left could not give it back.
// The file is left as it was; where its backup could not take its name
// after the rewrite, the file is given back its old bytes.
inline constexpr Message kBackupFileError{"\a\nBackup File Error !\n", true};

// Open Input File Error !  The file is no longer there. The file is left
// as it was.
inline constexpr Message kOpenInputFileError{"\a\nOpen Input File Error !\n", true};

// Open Output File Error !  The file could not be opened for writing. The
// file is left as it was; its backup was made.
inline constexpr Message kOpenOutputFileError{"\a\nOpen Output File Error !\n", true};

// Read Input File Error !  Reading the copy of the old bytes failed, or
// closing it failed. The file is given back its old bytes (after a failed
// close, it is converted).
inline constexpr Message kReadInputFileError{"\a\nRead Input File Error !\n", true};

// Write Output File Error !  Writing the file, setting its length or
// flushing it failed. The file is given back its old bytes; where that
// fails too, they stay whole in their copy, the journal NAME.~NN, for the next run.
inline constexpr Message kWriteOutputFileError{"\a\nWrite Output File Error !\n", true};

// File List Error !  Memory ran out while the names were listed: once, and
// the names listed are converted.
inline constexpr Message kFileListError{"\a\nFile List Error !\n", true};

// Wildcards Too Long !  A pattern of 260 bytes or more is refused, and
// nothing is converted.
inline constexpr Message kWildcardsTooLong{"\a\nWildcards Too Long !\n", false};

// Writes `message` to standard error, with the text for `failure` of `call`
// after it when the message gives a reason.
void Report(const Message& message, platform::Status failure = {},
            FailedCall call = FailedCall::Other);
