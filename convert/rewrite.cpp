// The copy loop: pieces read from the backup, translated, written to the
// file over its old bytes; then the file cut to the bytes written.
//
// The file is not cut at opening, so its old bytes lie beyond what has been
// written until the copy ends. Every way out of the loop therefore sets the
// length first: after a failed write the file is cut to what the writes
// before it took, so that it holds the start of its converted bytes.
#include "convert/rewrite.h"

#include "convert/block_translation.h"
#include "convert/conversion_reports.h"

#include <cstddef>

namespace {

constexpr std::size_t kPageSize = 4096;

// One conversion runs at a time, in one thread: the buffers are the
// program's own, so a conversion never fails for want of memory.
struct Buffers {
    alignas(kPageSize) char piece[kPieceSize];
    alignas(kPageSize) char translated[TranslatedRoom(kPieceSize)];
};
Buffers buffers;

} // namespace

bool Rewrite(OpenedFile& backup, OpenedFile& file) {
    BlockTranslation translation;
    std::int64_t written = 0;
    platform::Status lastRead;
    while (!translation.Ended()) {
        const platform::ReadResult got = backup.Read(buffers.piece, kPieceSize);
        if (!got.status) {
            lastRead = got.status;
            break;
        }
        if (got.bytes == 0)
            break;
        const std::size_t size = translation.Translate(
            buffers.piece, static_cast<std::size_t>(got.bytes), buffers.translated);
        if (size == 0)
            continue;
        if (platform::Status s = file.Write(buffers.translated, static_cast<std::int32_t>(size));
            !s) {
            // A cut that fails too leaves old bytes after the new ones,
            // which the user is told of after the write.
            const platform::Status cut = file.SetLength(written);
            backup.Close();
            file.Close();
            Report(kWriteOutputFileError, s, FailedCall::Write);
            if (!cut)
                Report(kWriteOutputFileError, cut, FailedCall::Write);
            return false;
        }
        written += static_cast<std::int64_t>(size);
    }
    const platform::Status backupClosed = backup.Close();
    const platform::Status lengthSet = file.SetLength(written);
    const platform::Status closed = file.Close();
    if (!lastRead)
        Report(kReadInputFileError, lastRead);
    else if (!backupClosed)
        Report(kReadInputFileError, backupClosed);
    // A file whose length was not set may still hold old bytes after the
    // new ones; a close that fails may have lost bytes that the system had
    // taken.
    if (!lengthSet)
        Report(kWriteOutputFileError, lengthSet, FailedCall::Write);
    else if (!closed)
        Report(kWriteOutputFileError, closed, FailedCall::Write);
    // A failed close of the backup comes after every byte was read.
    return lastRead.ok() && lengthSet.ok() && closed.ok();
}
