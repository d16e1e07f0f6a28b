#include "convert/standard_streams.h"

#include "convert/text_writer.h"

#include <cstring>

namespace {

enum class StandardStream : std::uint8_t { Output, Error };

// Hands bytes over to one standard stream of the System in use.
class StandardStreamSink final : public HandOverSink {
public:
    explicit StandardStreamSink(StandardStream stream) : stream_(stream) {}

    platform::Status HandOver(const char* bytes, std::int32_t size) override {
        platform::System& system = platform::Current();
        const platform::File file =
            stream_ == StandardStream::Output ? system.StandardOutput() : system.StandardError();
        return system.Write(file, bytes, size);
    }

private:
    StandardStream stream_;
};

void Put(TextWriter& writer, const char* text) {
    writer.Write(text, static_cast<std::int32_t>(std::strlen(text)));
}

// Standard output's writer, written out when the program ends normally.
class BufferedStandardOutput {
public:
    BufferedStandardOutput() : sink_(StandardStream::Output), writer_(sink_) {}
    ~BufferedStandardOutput() { writer_.Flush(); }
    BufferedStandardOutput(const BufferedStandardOutput&) = delete;
    BufferedStandardOutput& operator=(const BufferedStandardOutput&) = delete;

    TextWriter& writer() { return writer_; }

private:
    StandardStreamSink sink_;
    TextWriter writer_;
};

BufferedStandardOutput& StandardOutput() {
    // The native system is made first so that it is still there when the
    // buffer is written out at exit.
    platform::Native();
    static BufferedStandardOutput output;
    return output;
}

} // namespace

void WriteStandardOutput(const char* text) {
    Put(StandardOutput().writer(), text);
}

void FlushStandardOutput() {
    StandardOutput().writer().Flush();
}

void WriteStandardError(const char* text) {
    WriteStandardError({text});
}

void WriteStandardError(std::initializer_list<const char*> texts) {
    StandardStreamSink standardError(StandardStream::Error);
    TextWriter writer(standardError);
    for (const char* text : texts)
        Put(writer, text);
    writer.Flush();
}
