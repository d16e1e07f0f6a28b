// The messages a conversion reports its failures with, and the one way it
// reports them: the message, then the user's text for the failure.
#pragma once

#include "convert/error_report.h"
#include "convert/error_texts.h"
#include "platform/platform.h"

inline constexpr const char* kBackupFileError = "\a\nBackup File Error !\n";
inline constexpr const char* kOpenInputFileError = "\a\nOpen Input File Error !\n";
inline constexpr const char* kOpenOutputFileError = "\a\nOpen Output File Error !\n";
inline constexpr const char* kReadInputFileError = "\a\nRead Input File Error !\n";
inline constexpr const char* kWriteOutputFileError = "\a\nWrite Output File Error !\n";

inline void Report(const char* message, platform::Status failure,
                   FailedCall call = FailedCall::Other) {
    ReportError(message, ErrorText(failure.error, call));
}
