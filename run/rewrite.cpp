// The copy loop: pieces read from the copy, translated, written over the
// file where they differ from what it holds; then the length set.
//
// The file is not cut at the start, so its old bytes lie beyond what has
// been written until the copy ends. `firstWrite` and `writtenEnd` bound
// what the loop has changed: giving back rewrites only that span.
//
// A file with holes keeps them: a hole of the copy is taken by the
// translation as the NUL bytes it reads as, without reading it, and output
// that is NUL is written only where the file holds data below its length.
// The CRs added before a hole move its NULs on, but the file there still
// holds its own old hole, which reads NUL as well; past the old length the
// NULs come from setting the length at the end. The file's bytes, in every
// state a stop can leave, are those of a rewrite that writes every piece.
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

// Where the part of the file being read may hold a hole: it reads NUL in
// [read, holeEnd) and holds data in [holeEnd, dataEnd), as the handle
// `asked` showed.
struct Holes {
    bool shown = false;
    platform::File asked = platform::kNoFile;
    std::int64_t holeEnd = 0;
    std::int64_t dataEnd = 0;

    // Asks `source` where its data lies from `offset` on, unless the last
    // answer, from the same handle, still tells. A file system that cannot
    // tell is asked no more: every byte is then read.
    void Ask(platform::System& system, platform::File source, std::int64_t offset) {
        if (!shown || (source == asked && offset < dataEnd))
            return;
        platform::DataRange data;
        if (!system.DataAt(source, offset, data)) {
            shown = false;
            return;
        }
        // A hole to the end ends at the end: past it, a read meets the
        // end of a copy that was cut, as it would without holes.
        std::int64_t length = 0;
        if (data.start == platform::kNoMoreData && !system.SizeOf(source, length)) {
            shown = false;
            return;
        }
        asked = source;
        holeEnd = data.start == platform::kNoMoreData ? length : data.start;
        dataEnd = data.end;
    }
};

bool AllNul(const char* bytes, std::size_t size) {
    return size > 0 && bytes[0] == '\0' && std::memcmp(bytes, bytes + 1, size - 1) == 0;
}

// Writes `size` bytes over the file at `at`. A failed write may have
// changed part of its span, so the span counts as written either way.
platform::Status WriteOver(platform::System& system, platform::File file, const char* bytes,
                           std::int64_t size, std::int64_t at, Progress& progress) {
    if (progress.firstWrite < 0)
        progress.firstWrite = at;
    progress.writtenEnd = at + size;
    return system.WriteAt(file, bytes, static_cast<std::int32_t>(size), at);
}

// Makes the file's `count` bytes at `at` NUL, from `zeros` (`zerosSize`
// NUL bytes), as MakeNul does below `fileEnd`, the file's length now.
platform::Status WriteNulOver(platform::System& system, platform::File file, bool mayHoldHoles,
                              const char* zeros, std::int64_t zerosSize, std::int64_t at,
                              std::int64_t count, std::int64_t fileEnd, Progress& progress) {
    WrittenSpan written;
    const platform::Status s =
        MakeNul(system, file, mayHoldHoles, zeros, zerosSize, at, at + count, fileEnd, written);
    if (written.first >= 0) {
        if (progress.firstWrite < 0)
            progress.firstWrite = written.first;
        progress.writtenEnd = written.end;
    }
    return s;
}

RewriteOutcome GiveBackWhatChanged(platform::System& system, platform::File copy,
                                   platform::File file, std::int64_t oldSize, bool mayHoldHoles,
                                   const Progress& progress, ConversionBuffers& buffers) {
    if (!progress.Changed())
        return RewriteOutcome::GivenBack;
    const std::int64_t from = progress.firstWrite >= 0 ? progress.firstWrite : oldSize;
    const std::int64_t to = std::max(progress.writtenEnd, from);
    return GiveBack(system, copy, file, oldSize, from, to, mayHoldHoles, buffers)
               ? RewriteOutcome::GivenBack
               : RewriteOutcome::CopyNeeded;
}

} // namespace

RewriteOutcome Rewrite(platform::System& system, platform::File copy, platform::File file,
                       std::int64_t oldSize, bool mayHoldHoles, HeldReports& reports,
                       ConversionBuffers& buffers) {
    char* const piece = buffers.piece;
    char* const translated = buffers.translated;
    TextTranslation translation(oldSize);
    Progress progress;
    Holes holes{mayHoldHoles};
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
                const RewriteOutcome outcome = GiveBackWhatChanged(system, copy, file, oldSize,
                                                                   mayHoldHoles, progress, buffers);
                if (outcome == RewriteOutcome::GivenBack)
                    return outcome;
                // The file could not be given back: finish it instead.
            }
        }
        const std::int64_t left = oldSize - progress.read;
        std::int32_t want = left < kPieceSize ? static_cast<std::int32_t>(left) : kPieceSize;
        // Until the first write the file still holds its old bytes, the
        // copy's own: they are read from it, as its pages are more likely in
        // memory than a clone's, which shares its blocks but not its cache.
        const platform::File source = progress.firstWrite < 0 ? file : copy;
        holes.Ask(system, source, progress.read);
        const std::int64_t holeLeft = std::min(holes.holeEnd, oldSize) - progress.read;
        if (holes.shown && holeLeft > 0 && translation.PassZeros(holeLeft)) {
            std::memset(piece, 0, kPieceSize);
            if (platform::Status s =
                    WriteNulOver(system, file, mayHoldHoles, piece, kPieceSize, progress.written,
                                 holeLeft, std::max(oldSize, progress.writtenEnd), progress);
                !s) {
                reports.Add(kWriteOutputFileError, s, FailedCall::Write);
                return GiveBackWhatChanged(system, copy, file, oldSize, mayHoldHoles, progress,
                                           buffers);
            }
            progress.read += holeLeft;
            progress.written += holeLeft;
            continue;
        }
        // A piece ends where the data does, so that the hole after it is
        // passed whole.
        const std::int64_t dataLeft = holes.dataEnd - progress.read;
        if (holes.shown && dataLeft > 0 && dataLeft < want)
            want = static_cast<std::int32_t>(dataLeft);
        const platform::ReadResult got = system.ReadAt(source, piece, want, progress.read);
        if (!got.status) {
            reports.Add(kReadInputFileError, got.status);
            return GiveBackWhatChanged(system, copy, file, oldSize, mayHoldHoles, progress,
                                       buffers);
        }
        if (got.bytes == 0)
            break;
        const std::size_t size =
            translation.Translate(piece, static_cast<std::size_t>(got.bytes), translated);
        const bool unchanged = progress.firstWrite < 0 && !translation.Ended() &&
                               size == static_cast<std::size_t>(got.bytes);
        if (!unchanged && size > 0) {
            const auto bytes = static_cast<std::int64_t>(size);
            const platform::Status s =
                AllNul(translated, size)
                    ? WriteNulOver(system, file, mayHoldHoles, translated, bytes, progress.written,
                                   bytes, std::max(oldSize, progress.writtenEnd), progress)
                    : WriteOver(system, file, translated, bytes, progress.written, progress);
            if (!s) {
                reports.Add(kWriteOutputFileError, s, FailedCall::Write);
                return GiveBackWhatChanged(system, copy, file, oldSize, mayHoldHoles, progress,
                                           buffers);
            }
        }
        progress.read += got.bytes;
        progress.written += static_cast<std::int64_t>(size);
    }
    // A file that grew took its new length with its writes, but for NUL
    // bytes at its end that were not written.
    if (progress.written < oldSize || progress.written > std::max(oldSize, progress.writtenEnd)) {
        progress.lengthTouched = true;
        if (platform::Status s = system.SetLength(file, progress.written); !s) {
            reports.Add(kWriteOutputFileError, s, FailedCall::Write);
            return GiveBackWhatChanged(system, copy, file, oldSize, mayHoldHoles, progress,
                                       buffers);
        }
    } else if (progress.firstWrite < 0 && progress.written == oldSize) {
        // Build tools go by the time: a file rewritten the same is new to
        // them all the same. A time that cannot be set loses no byte.
        system.Touch(file);
    }
    return RewriteOutcome::Converted;
}
