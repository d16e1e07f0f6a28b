#include "backup/give_back.h"

#include <algorithm>
#include <cstring>

platform::Status MakeNul(platform::System& system, platform::File file, bool mayHoldHoles,
                         const char* zeros, std::int64_t zerosSize, std::int64_t at,
                         std::int64_t end, std::int64_t length, WrittenSpan& written) {
    end = std::min(end, length);
    while (at < end) {
        platform::DataRange data{at, platform::kNoMoreData};
        if (mayHoldHoles && !system.DataAt(file, at, data))
            data = {at, platform::kNoMoreData};
        const std::int64_t from = std::max(at, data.start);
        if (from >= end)
            break;
        const std::int64_t to = std::min(data.end, end);
        for (at = from; at < to;) {
            const std::int64_t size = std::min(to - at, zerosSize);
            if (written.first < 0)
                written.first = at;
            written.end = at + size;
            if (platform::Status s =
                    system.WriteAt(file, zeros, static_cast<std::int32_t>(size), at);
                !s)
                return s;
            at += size;
        }
    }
    return {};
}

platform::Status GiveBack(platform::System& system, platform::File copy, platform::File file,
                          std::int64_t oldSize, std::int64_t from, std::int64_t to,
                          bool mayHoldHoles, ConversionBuffers& buffers) {
    if (to > oldSize)
        to = oldSize;
    // A copy shorter than the file it was made of cannot give it back: its
    // reads tell so, but a hole is not read.
    std::int64_t copySize = 0;
    if (mayHoldHoles && from < to) {
        if (platform::Status s = system.SizeOf(copy, copySize); !s)
            return s;
        if (copySize < to)
            return {platform::Errc::Other};
    }
    char* const piece = buffers.piece;
    char* const zeros = buffers.translated;
    bool zeroed = false;
    for (std::int64_t at = from; at < to;) {
        platform::DataRange data{at, platform::kNoMoreData};
        if (mayHoldHoles && !system.DataAt(copy, at, data))
            data = {at, platform::kNoMoreData};
        // The copy's hole: the file is to read NUL there.
        const std::int64_t holeEnd = std::min(std::max(data.start, at), to);
        if (holeEnd > at) {
            if (!zeroed)
                std::memset(zeros, 0, kPieceSize);
            zeroed = true;
            WrittenSpan written;
            if (platform::Status s = MakeNul(system, file, true, zeros, kPieceSize, at, holeEnd,
                                             platform::kNoMoreData, written);
                !s)
                return s;
            at = holeEnd;
            continue;
        }
        const std::int64_t dataEnd = std::min(data.end, to);
        while (at < dataEnd) {
            const std::int64_t left = dataEnd - at;
            const std::int32_t want =
                left < kPieceSize ? static_cast<std::int32_t>(left) : kPieceSize;
            const platform::ReadResult got = system.ReadAt(copy, piece, want, at);
            if (!got.status)
                return got.status;
            if (got.bytes == 0)
                return {platform::Errc::Other};
            if (platform::Status s = system.WriteAt(file, piece, got.bytes, at); !s)
                return s;
            at += got.bytes;
        }
    }
    if (platform::Status s = system.SetLength(file, oldSize); !s)
        return s;
    return system.Flush(file);
}
