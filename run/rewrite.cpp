// The copy loop: pieces read from the copy, translated, written over the
// file where they differ from what it holds; then the length set.
//
// The file is not cut at the start, so its old bytes lie beyond what has
// been written until the copy ends. `firstWrite` and `writtenEnd` bound
// what the loop has changed: giving back rewrites only that span.
#include "run/rewrite.h"

#include "backup/give_back.h"
#include "text/text_translation.h"

#include <algorithm>
#include <cstring>

namespace {

struct Progress {
    std::int64_t read = 0;    // bytes of the copy translated
    std::int64_t written = 0; // bytes of the conversion so far, written or not
    std::int64_t firstWrite = -1;
    std::int64_t writtenEnd = 0;
    bool lengthTouched = false;

    bool Changed() const { return firstWrite >= 0 || lengthTouched; }
};

RewriteOutcome GiveBackWhatChanged(platform::System& system, platform::File copy,
                                   platform::File file, std::int64_t oldSize,
                                   const Progress& progress, ConversionBuffers& buffers) {
    if (!progress.Changed())
        return RewriteOutcome::GivenBack;
    const std::int64_t from = progress.firstWrite >= 0 ? progress.firstWrite : oldSize;
    const std::int64_t to = std::max(progress.writtenEnd, from);
    return GiveBack(system, copy, file, oldSize, from, to, buffers) ? RewriteOutcome::GivenBack
                                                                    : RewriteOutcome::CopyNeeded;
}

} // namespace

RewriteOutcome Rewrite(platform::System& system, platform::File copy, platform::File file,
                       std::int64_t oldSize, HeldReports& reports, ConversionBuffers& buffers) {
    char* const piece = buffers.piece;
    char* const translated = buffers.translated;
    TextTranslation translation(oldSize);
    Progress progress;
    // The copy holds the file's `oldSize` bytes, or fewer where the file
    // was cut while it was copied: no read is made only to meet its end.
    while (!translation.Ended() && progress.read < oldSize) {
        if (platform::InterruptRequested()) {
            // Finishing writes what is left of the file; giving back, what
            // has been written over.
            const std::int64_t toFinish = oldSize - progress.read;
            const std::int64_t toGiveBack =
                progress.firstWrite < 0 ? 0 : progress.writtenEnd - progress.firstWrite;
            if (toGiveBack < toFinish) {
                const RewriteOutcome outcome =
                    GiveBackWhatChanged(system, copy, file, oldSize, progress, buffers);
                if (outcome == RewriteOutcome::GivenBack)
                    return outcome;
                // The file could not be given back: finish it instead.
            }
        }
        const std::int64_t left = oldSize - progress.read;
        const std::int32_t want = left < kPieceSize ? static_cast<std::int32_t>(left) : kPieceSize;
        // Until the first write the file still holds its old bytes, the
        // copy's own: they are read from it, as its pages are more likely in
        // memory than a clone's, which shares its blocks but not its cache.
        const platform::File source = progress.firstWrite < 0 ? file : copy;
        const platform::ReadResult got = system.ReadAt(source, piece, want, progress.read);
        if (!got.status) {
            reports.Add(kReadInputFileError, got.status);
            return GiveBackWhatChanged(system, copy, file, oldSize, progress, buffers);
        }
        if (got.bytes == 0)
            break;
        const std::size_t size =
            translation.Translate(piece, static_cast<std::size_t>(got.bytes), translated);
        const bool unchanged = progress.firstWrite < 0 && !translation.Ended() &&
                               size == static_cast<std::size_t>(got.bytes);
        if (!unchanged && size > 0) {
            if (platform::Status s = system.WriteAt(
                    file, translated, static_cast<std::int32_t>(size), progress.written);
                !s) {
                reports.Add(kWriteOutputFileError, s, FailedCall::Write);
                // The failed write may have changed part of its span.
                if (progress.firstWrite < 0)
                    progress.firstWrite = progress.written;
                progress.writtenEnd = progress.written + static_cast<std::int64_t>(size);
                return GiveBackWhatChanged(system, copy, file, oldSize, progress, buffers);
            }
            if (progress.firstWrite < 0)
                progress.firstWrite = progress.written;
            progress.writtenEnd = progress.written + static_cast<std::int64_t>(size);
        }
        progress.read += got.bytes;
        progress.written += static_cast<std::int64_t>(size);
    }
    // A file that grew took its new length with its writes.
    if (progress.written < oldSize) {
        progress.lengthTouched = true;
        if (platform::Status s = system.SetLength(file, progress.written); !s) {
            reports.Add(kWriteOutputFileError, s, FailedCall::Write);
            return GiveBackWhatChanged(system, copy, file, oldSize, progress, buffers);
        }
    } else if (progress.firstWrite < 0 && progress.written == oldSize) {
        // Build tools go by the time: a file rewritten the same is new to
        // them all the same. A time that cannot be set loses no byte.
        system.Touch(file);
    }
    return RewriteOutcome::Converted;
}
