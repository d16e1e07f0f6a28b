// The translation of the conversion without the disk: a TextReader over
// bytes in memory, copying chunk by chunk into a TextWriter whose
// hand-overs only count, as the conversion's copy loop does with files.
#include "bench/sample_text.h"
#include "convert/text_reader.h"
#include "convert/text_writer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kSampleSize = 16 << 20;

class MemoryPieces final : public PieceSource {
public:
    explicit MemoryPieces(const std::string& bytes) : bytes_(bytes) {}
    platform::ReadResult ReadPiece(char* into, std::int32_t size) override {
        const std::size_t take = std::min(bytes_.size() - at_, static_cast<std::size_t>(size));
        std::memcpy(into, bytes_.data() + at_, take);
        at_ += take;
        return {static_cast<std::int32_t>(take), {}};
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

class CountingSink final : public HandOverSink {
public:
    platform::Status HandOver(const char* bytes, std::int32_t size) override {
        benchmark::DoNotOptimize(bytes);
        taken += size;
        return {};
    }
    std::int64_t taken = 0;
};

enum class Sample { LfLines, CrLfLines, OneLine };

std::string MakeSample(Sample sample) {
    std::string bytes;
    SampleText text(1);
    if (sample == Sample::OneLine)
        text.AppendLine(bytes, kSampleSize);
    else
        text.AppendLines(bytes, kSampleSize, sample == Sample::CrLfLines ? "\r\n" : "\n");
    return bytes;
}

void Translate(benchmark::State& state, Sample sample) {
    const std::string input = MakeSample(sample);
    static char chunk[kChunkLimit];
    for (auto _ : state) {
        MemoryPieces source(input);
        CountingSink sink;
        TextReader reader(source);
        TextWriter writer(sink);
        for (;;) {
            const platform::ReadResult got = reader.ReadChunk(chunk, kChunkLimit);
            if (got.bytes == 0)
                break;
            writer.Write(chunk, got.bytes);
        }
        writer.Flush();
        benchmark::DoNotOptimize(sink.taken);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

BENCHMARK_CAPTURE(Translate, lf_lines, Sample::LfLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Translate, crlf_lines, Sample::CrLfLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Translate, one_line, Sample::OneLine)->Unit(benchmark::kMillisecond);

} // namespace
