// The program's messages: all seven that it writes on standard error, each
// headed by the manual's line for it (cli/eolmend.1, MESSAGES), and the one
// way they are reported.
//
// Every message rings the bell and stands on a line of its own. All but the
// refused pattern's are followed by ": ", the user's text for the failure
// (convert/error_texts.h) and a line end, in one hand-over.
#pragma once

#include "convert/error_texts.h"
#include "platform/platform.h"

struct Message {
    const char* text;
    bool givesReason; // whether the text for the failure follows
};

// Backup File Error !  The backup could not be made, the file would be its
// own backup, or the backup holds the only whole copy of another file whose
// rewrite failed earlier in the run. The file is left as it was.
inline constexpr Message kBackupFileError{"\a\nBackup File Error !\n", true};

// Open Input File Error !  The file is no longer there, or its new backup
// could not be opened for reading. The file is left as it was.
inline constexpr Message kOpenInputFileError{"\a\nOpen Input File Error !\n", true};

// Open Output File Error !  The file could not be opened for writing. The
// file is left as it was; its backup was made.
inline constexpr Message kOpenOutputFileError{"\a\nOpen Output File Error !\n", true};

// Read Input File Error !  Reading the backup failed part way, or closing
// it failed. The file holds what was written up to then.
inline constexpr Message kReadInputFileError{"\a\nRead Input File Error !\n", true};

// Write Output File Error !  Writing the file failed, or setting its length
// at the end failed. The backup holds the whole former content.
inline constexpr Message kWriteOutputFileError{"\a\nWrite Output File Error !\n", true};

// File List Error !  Memory ran out while the names were listed: once, and
// the names listed are converted.
inline constexpr Message kFileListError{"\a\nFile List Error !\n", true};

// Wildcards Too Long !  A pattern of 260 characters or more is refused, and
// nothing is converted.
inline constexpr Message kWildcardsTooLong{"\a\nWildcards Too Long !\n", false};

// Writes `message` to standard error, with the text for `failure` of `call`
// after it when the message gives a reason.
void Report(const Message& message, platform::Status failure = {},
            FailedCall call = FailedCall::Other);
