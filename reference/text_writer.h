// The reference for the output side of the block translation: the output
// translation as the conversion did it before, writing bytes with each LF
// as the pair CR LF and every other byte unchanged, through a 4,096-byte
// buffer. The chunks of the reference reader written through it are the
// bytes the conversion must give. The program's standard streams have a
// plain writer of their own (reports/standard_streams.cpp).
//
// The writer hands its bytes over to a HandOverSink: anything in memory for
// a test, a fuzzer or the benchmark. When bytes are handed over decides
// which write learns of a failure:
// - the buffer fills; once full, it is handed over when the next byte must
//   go in, and what it holds is handed over by Flush;
// - at the first write, and after a full buffer was handed over during a
//   write, the largest multiple of 4,096 translated bytes of what remains of
//   that write is handed over directly, and the rest goes into the buffer;
// - a failed hand-over drops what was in the buffer, and the write (or the
//   Flush) during which it happened reports the failure.
// Not here: closing what the bytes go to.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <memory>

// The size of the buffer of every text stream.
inline constexpr std::int32_t kStreamBufferSize = 4096;

// What a writer writes to. A hand-over succeeds only when all of it was
// taken.
class HandOverSink {
public:
    virtual ~HandOverSink() = default;
    virtual platform::Status HandOver(const char* bytes, std::int32_t size) = 0;
};

class TextWriter {
public:
    explicit TextWriter(HandOverSink& sink) : sink_(sink) {}
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Writes `length` bytes (NUL bytes included) translated.
    platform::Status Write(const char* bytes, std::int32_t length);

    // Hands over what the buffer holds.
    platform::Status Flush();

private:
    // The bytes of one write still to be translated. `lfOwed` is set when
    // the CR for the LF at `next` has gone out and the LF has not.
    struct Pending {
        const char* next;
        const char* end;
        bool lfOwed;
    };

    static std::int32_t Translate(Pending& pending, char* out, std::int32_t room);
    static std::int64_t TranslatedLength(const Pending& pending);
    platform::Status HandOverBuffer();
    platform::Status HandOverDirectly(Pending& pending, std::int64_t size);

    HandOverSink& sink_;
    bool started_ = false;
    std::int32_t used_ = 0;
    // Room to translate a direct hand-over in one piece; taken when a write
    // first needs more than the (then empty) buffer.
    std::unique_ptr<char[]> staging_;
    char buffer_[kStreamBufferSize];
};
