// Each piece is translated in place as it is read: 0x1A cuts it, CR LF
// pairs lose their CR. Chunks are then plain copies out of the buffer.
#include "convert/text_reader.h"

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

// Translates the `length` bytes at the start of the buffer; gives how many
// remain.
std::int32_t TextReader::TranslatePiece(std::int32_t length) {
    if (const void* stop = std::memchr(buffer_, kEndOfText, static_cast<std::size_t>(length))) {
        length = static_cast<std::int32_t>(static_cast<const char*>(stop) - buffer_);
        state_ = State::Ended;
    }
    const char* in = buffer_;
    const char* const end = buffer_ + length;
    char* out = buffer_;
    for (;;) {
        const void* found = std::memchr(in, '\r', static_cast<std::size_t>(end - in));
        const char* stop = found ? static_cast<const char*>(found) : end;
        if (out != in)
            std::memmove(out, in, static_cast<std::size_t>(stop - in));
        out += stop - in;
        if (!found)
            return static_cast<std::int32_t>(out - buffer_);
        in = stop + 1;
        if (in < end) {
            // The LF of a CR LF pair is copied with the next run.
            if (*in != '\n')
                *out++ = '\r';
        } else {
            *out++ = TakesCrAtEnd() ? '\r' : '\n';
        }
    }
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
        end_ = TranslatePiece(length);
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
        const char* from = buffer_ + next_;
        std::int32_t take = std::min(end_ - next_, limit - delivered);
        const void* lineEnd = std::memchr(from, '\n', static_cast<std::size_t>(take));
        if (lineEnd)
            take = static_cast<std::int32_t>(static_cast<const char*>(lineEnd) - from) + 1;
        std::memcpy(into + delivered, from, static_cast<std::size_t>(take));
        delivered += take;
        next_ += take;
        if (lineEnd)
            break;
    }
    if (delivered > 0)
        return {delivered, {}};
    return {0, state_ == State::Failed ? failure_ : platform::Status{}};
}
