/*
 * Copies the range back piece by piece at equal offsets, then sets the length, then flushes; the
 * first failure ends it.
 */
#include "backup/give_back.h"

platform::Status GiveBack(platform::System& system, platform::File copy, platform::File file,
                          std::int64_t oldSize, std::int64_t from, std::int64_t to,
                          ConversionBuffers& buffers) {
    // Bytes past the old end have no copy: with `oldSize` 100 and `to` 130, writing stops at 100
    // and SetLength drops the rest.
    if (to > oldSize)
        to = oldSize;
    char* const piece = buffers.piece;
    for (std::int64_t at = from; at < to;) {
        const std::int64_t left = to - at;
        const std::int32_t want = left < kPieceSize ? static_cast<std::int32_t>(left) : kPieceSize;
        const platform::ReadResult got = system.ReadAt(copy, piece, want, at);
        if (!got.status)
            return got.status;
        // A copy shorter than the file it was made of cannot give it back.
        if (got.bytes == 0)
            return {platform::Errc::Other};
        if (platform::Status s = system.WriteAt(file, piece, got.bytes, at); !s)
            return s;
        // A short read just leaves more for the next turn.
        at += got.bytes;
    }
    if (platform::Status s = system.SetLength(file, oldSize); !s)
        return s;
    return system.Flush(file);
}
