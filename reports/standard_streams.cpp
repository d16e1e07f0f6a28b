// Each stream's text is translated byte by byte into a buffer of 4,096
// bytes, which goes to the stream when it is full and when it is flushed.
// The texts are short lines (the usage screen, reports), so nothing here
// needs to be fast.
#include "reports/standard_streams.h"

#include "platform/platform.h"

#include <cstdint>

namespace {

enum class StandardStream : std::uint8_t { Output, Error };

class StreamWriter {
public:
    explicit StreamWriter(StandardStream stream) : stream_(stream) {}
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Adds `text` with each LF as CR LF.
    void Put(const char* text) {
        for (; *text != '\0'; ++text) {
            if (*text == '\n')
                Add('\r');
            Add(*text);
        }
    }

    // Writes what the buffer holds to the stream of the System in use. A
    // failed write loses it: there is nowhere left to report that.
    void Flush() {
        if (used_ == 0)
            return;
        platform::System& system = platform::Current();
        const platform::File file =
            stream_ == StandardStream::Output ? system.StandardOutput() : system.StandardError();
        system.Write(file, buffer_, used_);
        used_ = 0;
    }

private:
    void Add(char c) {
        if (used_ == kBufferSize)
            Flush();
        buffer_[used_++] = c;
    }

    static constexpr std::int32_t kBufferSize = 4096;

    StandardStream stream_;
    std::int32_t used_ = 0;
    char buffer_[kBufferSize];
};

// Standard output's writer, written out when the program ends normally.
class BufferedStandardOutput {
public:
    BufferedStandardOutput() : writer_(StandardStream::Output) {}
    ~BufferedStandardOutput() { writer_.Flush(); }
    BufferedStandardOutput(const BufferedStandardOutput&) = delete;
    BufferedStandardOutput& operator=(const BufferedStandardOutput&) = delete;

    StreamWriter& writer() { return writer_; }

private:
    StreamWriter writer_;
};

StreamWriter& StandardOutput() {
    // The native system is made first so that it is still there when the
    // buffer is written out at exit.
    platform::Native();
    static BufferedStandardOutput output;
    return output.writer();
}

} // namespace

void WriteStandardOutput(const char* text) {
    StandardOutput().Put(text);
}

void FlushStandardOutput() {
    StandardOutput().Flush();
}

void WriteStandardError(const char* text) {
    WriteStandardError({text});
}

void WriteStandardError(std::initializer_list<const char*> texts) {
    StreamWriter standardError(StandardStream::Error);
    for (const char* text : texts)
        standardError.Put(text);
    standardError.Flush();
}
