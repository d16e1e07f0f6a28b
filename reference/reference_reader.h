// The reference for the conversion's block translation: the input
// translation as the conversion did it before, reading a file's bytes and
// delivering them in chunks, each CR LF pair as LF alone, up to the first
// 0x1A byte. Its chunks written through the TextWriter are the bytes the
// conversion must give.
//
// The reader takes its pieces from a PieceSource: anything in memory for a
// test or a fuzzer. It keeps one 4,096-byte buffer and reads ahead one byte
// only to decide a CR that ends a piece. Not here: any code page; bytes
// 0x80-0xFF and NUL pass unchanged.
#pragma once

#include "platform/platform.h"
#include "reference/text_writer.h"

#include <cstdint>

// What a reader reads from.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    // Up to `size` bytes into `into`; 0 bytes with an ok status at the end.
    virtual platform::ReadResult ReadPiece(char* into, std::int32_t size) = 0;
};

// The most bytes one chunk of the conversion holds.
inline constexpr std::int32_t kChunkLimit = 65534;

class TextReader {
public:
    explicit TextReader(PieceSource& source) : source_(source) {}
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Delivers the next chunk into `into`: the bytes up to and including the
    // next LF, or `limit` bytes, or the bytes up to the end of the input,
    // whichever is shortest. A chunk is never empty: 0 bytes means the input
    // has ended (ok status) or a read failed (its status; the bytes before
    // the failure came in the earlier chunks). Either stays so.
    platform::ReadResult ReadChunk(char* into, std::int32_t limit);

private:
    enum class State : std::uint8_t { Reading, Ended, Failed };

    bool Refill();
    std::int32_t CutPiece(std::int32_t length);
    bool TakesCrAtEnd();
    void Fail(platform::Status failure);

    PieceSource& source_;
    State state_ = State::Reading;
    platform::Status failure_;
    bool holdsByte_ = false; // a byte read ahead that begins the next piece
    char heldByte_ = 0;
    std::int32_t next_ = 0;
    std::int32_t end_ = 0;
    // Where an LF stands for a CR LF pair that the end of a piece split: the
    // byte before it is not the CR of a pair. -1 when there is none.
    std::int32_t splitPairAt_ = -1;
    char buffer_[kStreamBufferSize];
};
