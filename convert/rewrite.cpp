// The copy loop: chunks read from the backup, written to the file.
#include "convert/rewrite.h"

#include "convert/conversion_reports.h"
#include "convert/text_reader.h"
#include "convert/text_writer.h"

bool Rewrite(OpenedFile& backup, OpenedFile& file) {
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
            return false;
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
    // A failed close of the backup comes after every byte was read.
    return readFailure.ok() && lastHandOver.ok() && closed.ok();
}
