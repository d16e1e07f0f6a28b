// Translation runs from LF to LF with memchr and memcpy; only the CR before
// each LF is put in by hand.
#include "reference/text_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// 32 buffers: a chunk of the reference reader (65,534 bytes), translated,
// always fits.
constexpr std::int32_t kStagingSize = 32 * kStreamBufferSize;
} // namespace

std::int32_t TextWriter::Translate(Pending& pending, char* out, std::int32_t room) {
    char* o = out;
    char* const oEnd = out + room;
    if (pending.lfOwed && o < oEnd) {
        *o++ = '\n';
        ++pending.next;
        pending.lfOwed = false;
    }
    while (pending.next < pending.end && o < oEnd) {
        const std::size_t span =
            static_cast<std::size_t>(std::min(pending.end - pending.next, oEnd - o));
        const void* found = std::memchr(pending.next, '\n', span);
        const std::size_t plain =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - pending.next) : span;
        std::memcpy(o, pending.next, plain);
        o += plain;
        pending.next += plain;
        if (!found)
            continue;
        // plain < span, so the CR always fits; the LF may have to wait.
        *o++ = '\r';
        if (o == oEnd) {
            pending.lfOwed = true;
            break;
        }
        *o++ = '\n';
        ++pending.next;
    }
    return static_cast<std::int32_t>(o - out);
}

std::int64_t TextWriter::TranslatedLength(const Pending& pending) {
    std::int64_t length = pending.end - pending.next;
    for (const char* at = pending.next;;) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(pending.end - at));
        if (!found)
            break;
        ++length;
        at = static_cast<const char*>(found) + 1;
    }
    return pending.lfOwed ? length - 1 : length;
}

platform::Status TextWriter::HandOverBuffer() {
    const std::int32_t size = used_;
    used_ = 0;
    return sink_.HandOver(buffer_, size);
}

// Hands over the next `size` translated bytes (a multiple of the buffer
// size) while the buffer is empty, in one piece when staging room is there.
// A piece without an LF is the same translated or not: it goes out from
// where it stands, uncopied.
platform::Status TextWriter::HandOverDirectly(Pending& pending, std::int64_t size) {
    if (size > kStreamBufferSize && !staging_)
        staging_.reset(new (std::nothrow) char[kStagingSize]);
    char* const room = staging_ ? staging_.get() : buffer_;
    const std::int32_t roomSize = staging_ ? kStagingSize : kStreamBufferSize;
    while (size > 0) {
        const std::int32_t piece =
            static_cast<std::int32_t>(std::min<std::int64_t>(size, roomSize));
        const char* out = room;
        if (!pending.lfOwed && pending.end - pending.next >= piece &&
            !std::memchr(pending.next, '\n', static_cast<std::size_t>(piece))) {
            out = pending.next;
            pending.next += piece;
        } else {
            Translate(pending, room, piece);
        }
        if (platform::Status s = sink_.HandOver(out, piece); !s)
            return s;
        size -= piece;
    }
    return {};
}

platform::Status TextWriter::Write(const char* bytes, std::int32_t length) {
    // Most writes are one short line that fits the buffer, so no hand-over
    // can happen: they are copied with a single search for their LF.
    if (started_ && length < kStreamBufferSize - used_) {
        const void* found = std::memchr(bytes, '\n', static_cast<std::size_t>(length));
        char* const out = buffer_ + used_;
        if (!found) {
            std::memcpy(out, bytes, static_cast<std::size_t>(length));
            used_ += length;
            return {};
        }
        if (found == bytes + length - 1) {
            std::memcpy(out, bytes, static_cast<std::size_t>(length - 1));
            out[length - 1] = '\r';
            out[length] = '\n';
            used_ += length + 1;
            return {};
        }
    }
    Pending pending{bytes, bytes + length, false};
    if (started_) {
        used_ += Translate(pending, buffer_ + used_, kStreamBufferSize - used_);
        if (pending.next == pending.end)
            return {};
        if (platform::Status s = HandOverBuffer(); !s)
            return s;
    }
    started_ = true;
    const std::int64_t remaining = TranslatedLength(pending);
    const std::int64_t direct = remaining - remaining % kStreamBufferSize;
    if (direct > 0) {
        if (platform::Status s = HandOverDirectly(pending, direct); !s)
            return s;
    }
    used_ = Translate(pending, buffer_, kStreamBufferSize);
    return {};
}

platform::Status TextWriter::Flush() {
    if (used_ == 0)
        return {};
    return HandOverBuffer();
}
