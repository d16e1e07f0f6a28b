// Backup, open, copy chunk by chunk, close; then say what failed.
#include "convert/convert_file.h"

#include "convert/backup_name.h"
#include "convert/error_report.h"
#include "convert/error_texts.h"
#include "convert/opened_file.h"
#include "convert/text_reader.h"
#include "convert/text_writer.h"

namespace {

constexpr const char* kBackupFileError = "\a\nBackup File Error !\n";
constexpr const char* kOpenInputFileError = "\a\nOpen Input File Error !\n";
constexpr const char* kOpenOutputFileError = "\a\nOpen Output File Error !\n";
constexpr const char* kReadInputFileError = "\a\nRead Input File Error !\n";
constexpr const char* kWriteOutputFileError = "\a\nWrite Output File Error !\n";

void Report(const char* message, platform::Status failure, FailedCall call = FailedCall::Other) {
    ReportError(message, ErrorText(failure.error, call));
}

// The copy loop, from the open backup to the open file; closes both, the
// backup first, and reports what failed.
void Rewrite(OpenedFile& backup, OpenedFile& file) {
    TextReader reader(backup);
    TextWriter writer(file);
    char chunk[kChunkLimit];
    platform::Status readFailure;
    for (;;) {
        const platform::ReadResult got = reader.ReadChunk(chunk, kChunkLimit);
        if (got.bytes == 0) {
            readFailure = got.status;
            break;
        }
        if (platform::Status s = writer.Write(chunk, got.bytes); !s) {
            backup.Close();
            file.Close();
            Report(kWriteOutputFileError, s, FailedCall::Write);
            return;
        }
    }
    const platform::Status backupClosed = backup.Close();
    const platform::Status lastHandOver = writer.Flush();
    const platform::Status closed = file.Close();
    if (!readFailure)
        Report(kReadInputFileError, readFailure);
    else if (!backupClosed)
        Report(kReadInputFileError, backupClosed);
    // A close that fails may have lost bytes that the system had taken.
    if (!lastHandOver)
        Report(kWriteOutputFileError, lastHandOver, FailedCall::Write);
    else if (!closed)
        Report(kWriteOutputFileError, closed, FailedCall::Write);
}

} // namespace

void ConvertFile(const char* name) {
    platform::System& system = platform::Current();
    const BackupPath backup = BackupNameOf(name, platform::AnsiLeadBytes());

    if (platform::Status s = system.CopyFile(name, backup.text); !s) {
        // A file that is not there has nothing to back up: the user hears
        // that the input is missing, as for any file that cannot be read.
        Report(s.error == platform::Errc::NotFound ? kOpenInputFileError : kBackupFileError, s);
        return;
    }
    const platform::OpenResult openedBackup = system.OpenRead(backup.text);
    if (!openedBackup.status) {
        Report(kOpenInputFileError, openedBackup.status);
        return;
    }
    OpenedFile input(system, openedBackup);
    const platform::OpenResult openedFile = system.OpenWrite(name);
    if (!openedFile.status) {
        input.Close();
        Report(kOpenOutputFileError, openedFile.status);
        return;
    }
    OpenedFile output(system, openedFile);
    Rewrite(input, output);
}
