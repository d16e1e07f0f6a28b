// A piece is cut at its first 0x1A as it is read, and a CR that ends it is
// decided then; the CRs of CR LF pairs stay in the buffer. A chunk ends at
// the first LF, so the only CR it can lose is the one right before that LF:
// copying a chunk out drops it on the way, and no pass over the piece ever
// moves its bytes.
#include "reference/reference_reader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char kEndOfText = 0x1A;
} // namespace

void TextReader::Fail(platform::Status failure) {
    state_ = State::Failed;
    failure_ = failure;
}

// Decides a CR that is the last byte of a piece by the byte after it: true
// when the CR arrives, false when an LF follows and takes its place.
bool TextReader::TakesCrAtEnd() {
    if (state_ != State::Reading)
        return true;
    char after = 0;
    const platform::ReadResult got = source_.ReadPiece(&after, 1);
    if (!got.status) {
        Fail(got.status);
        return true;
    }
    if (got.bytes == 0) {
        state_ = State::Ended;
        return true;
    }
    if (after == '\n')
        return false;
    holdsByte_ = true;
    heldByte_ = after;
    return true;
}

// Readies the `length` bytes at the start of the buffer; gives how many of
// them count.
std::int32_t TextReader::CutPiece(std::int32_t length) {
    if (const void* stop = std::memchr(buffer_, kEndOfText, static_cast<std::size_t>(length))) {
        length = static_cast<std::int32_t>(static_cast<const char*>(stop) - buffer_);
        state_ = State::Ended;
    }
    splitPairAt_ = -1;
    if (length > 0 && buffer_[length - 1] == '\r' && !TakesCrAtEnd()) {
        // The pair's LF was read ahead; it arrives here, in the CR's place.
        buffer_[length - 1] = '\n';
        splitPairAt_ = length - 1;
    }
    return length;
}

bool TextReader::Refill() {
    while (state_ == State::Reading) {
        std::int32_t length = 0;
        if (holdsByte_) {
            buffer_[length++] = heldByte_;
            holdsByte_ = false;
        }
        const platform::ReadResult got =
            source_.ReadPiece(buffer_ + length, kStreamBufferSize - length);
        if (!got.status)
            Fail(got.status);
        else if (got.bytes == 0)
            state_ = State::Ended;
        else
            length += got.bytes;
        next_ = 0;
        end_ = CutPiece(length);
        if (end_ > 0)
            return true;
    }
    return false;
}

platform::ReadResult TextReader::ReadChunk(char* into, std::int32_t limit) {
    std::int32_t delivered = 0;
    while (delivered < limit) {
        if (next_ == end_ && !Refill())
            break;
        const char* const from = buffer_ + next_;
        const std::int32_t room = limit - delivered;
        const std::int32_t rest = end_ - next_;
        if (const void* found = std::memchr(from, '\n', static_cast<std::size_t>(rest))) {
            const auto lf = static_cast<std::int32_t>(static_cast<const char*>(found) - from);
            const bool dropsCr = lf > 0 && from[lf - 1] == '\r' && next_ + lf != splitPairAt_;
            const std::int32_t kept = dropsCr ? lf - 1 : lf;
            if (kept < room) {
                std::memcpy(into + delivered, from, static_cast<std::size_t>(kept));
                into[delivered + kept] = '\n';
                delivered += kept + 1;
                next_ += lf + 1;
                break;
            }
            // The chunk is full before its LF. The bytes it takes hold no
            // dropped CR: that one stands right before the LF.
        }
        const std::int32_t take = std::min(rest, room);
        std::memcpy(into + delivered, from, static_cast<std::size_t>(take));
        delivered += take;
        next_ += take;
    }
    if (delivered > 0)
        return {delivered, {}};
    return {0, state_ == State::Failed ? failure_ : platform::Status{}};
}
