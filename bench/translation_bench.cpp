// The translation of the conversion without the disk: bytes in memory put
// through the block translation in pieces of the conversion's size, as its
// copy loop does with the pieces it reads, on each path this processor has
// (the reads themselves are not timed); and, for
// comparison, through the reference text reader and writer that the
// conversion used before. A file of UTF-16LE lines goes through the
// translation of a whole file, which takes it in 16-bit units, beside the
// byte-wise lines of as many bytes and line ends.
#include "bench/sample_text.h"
#include "reference/reference_reader.h"
#include "reference/text_writer.h"
#include "text/block_translation.h"
#include "text/conversion_buffers.h"
#include "text/text_translation.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kSampleSize = 16 << 20;

enum class Sample { LfLines, CrLfLines, OneLine, OnlyLfs, Utf16Lines, Utf16Twin };

std::string MakeSample(Sample sample) {
    std::string bytes;
    if (sample == Sample::OnlyLfs)
        return std::string(kSampleSize, '\n');
    SampleText text(1);
    if (sample == Sample::Utf16Lines || sample == Sample::Utf16Twin) {
        // Half as many characters, each a unit, after the mark; the twin
        // is the same bytes with the mark and every NUL made a letter.
        std::string lines;
        text.AppendLines(lines, kSampleSize / 2 - 1, "\n");
        bytes = sample == Sample::Utf16Lines ? "\xFF\xFE" : "ww";
        for (char c : lines) {
            bytes += c;
            bytes += sample == Sample::Utf16Lines ? '\0' : 'w';
        }
        return bytes;
    }
    if (sample == Sample::OneLine)
        text.AppendLine(bytes, kSampleSize);
    else
        text.AppendLines(bytes, kSampleSize, sample == Sample::CrLfLines ? "\r\n" : "\n");
    return bytes;
}

// Translates the sample in the conversion's pieces, with a new translation
// from `make` for each pass, on the path `path`.
template <typename MakeTranslation>
void InPieces(benchmark::State& state, Sample sample, TranslationPath path, MakeTranslation make) {
    if (!PathAvailable(path)) {
        state.SkipWithError("this processor does not have this path");
        return;
    }
    const std::string input = MakeSample(sample);
    const auto out = std::make_unique<char[]>(TranslatedRoom(kPieceSize));
    for (auto _ : state) {
        auto translation = make(static_cast<std::int64_t>(input.size()));
        std::size_t written = 0;
        for (std::size_t at = 0; at < input.size(); at += kPieceSize) {
            const std::size_t size = std::min<std::size_t>(kPieceSize, input.size() - at);
            written += translation.Translate(input.data() + at, size, out.get());
            benchmark::DoNotOptimize(out.get());
        }
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

void Blocks(benchmark::State& state, Sample sample, TranslationPath path) {
    InPieces(state, sample, path, [path](std::int64_t) { return BlockTranslation(path); });
}

// As Blocks, through the translation of a whole file, which chooses the
// rule by the sample's mark and length.
void WholeFile(benchmark::State& state, Sample sample, TranslationPath path) {
    InPieces(state, sample, path,
             [path](std::int64_t size) { return TextTranslation(size, path); });
}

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

void Reference(benchmark::State& state, Sample sample) {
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

using Path = TranslationPath;
BENCHMARK_CAPTURE(Blocks, lf_lines_avx2, Sample::LfLines, Path::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, lf_lines_sse2, Sample::LfLines, Path::Sse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, lf_lines_ssse3, Sample::LfLines, Path::Ssse3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, lf_lines_scalar, Sample::LfLines, Path::Scalar)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, lf_lines_reference, Sample::LfLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, crlf_lines_avx2, Sample::CrLfLines, Path::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, crlf_lines_sse2, Sample::CrLfLines, Path::Sse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, crlf_lines_ssse3, Sample::CrLfLines, Path::Ssse3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, crlf_lines_scalar, Sample::CrLfLines, Path::Scalar)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, crlf_lines_reference, Sample::CrLfLines)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, one_line_avx2, Sample::OneLine, Path::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, one_line_sse2, Sample::OneLine, Path::Sse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, one_line_ssse3, Sample::OneLine, Path::Ssse3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, one_line_scalar, Sample::OneLine, Path::Scalar)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, one_line_reference, Sample::OneLine)->Unit(benchmark::kMillisecond);
// Every byte an LF that gains a CR: the most a window can hold, which is
// where a translation whose cost grows faster than its input shows.
BENCHMARK_CAPTURE(Blocks, only_lfs_avx2, Sample::OnlyLfs, Path::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, only_lfs_sse2, Sample::OnlyLfs, Path::Sse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, only_lfs_ssse3, Sample::OnlyLfs, Path::Ssse3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blocks, only_lfs_scalar, Sample::OnlyLfs, Path::Scalar)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, only_lfs_reference, Sample::OnlyLfs)->Unit(benchmark::kMillisecond);

// UTF-16LE lines in 16-bit units, beside their byte-wise twin.
BENCHMARK_CAPTURE(WholeFile, utf16_lines_avx2, Sample::Utf16Lines, Path::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeFile, utf16_lines_ssse3, Sample::Utf16Lines, Path::Ssse3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeFile, utf16_lines_sse2, Sample::Utf16Lines, Path::Sse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeFile, utf16_lines_scalar, Sample::Utf16Lines, Path::Scalar)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeFile, utf16_twin_avx2, Sample::Utf16Twin, Path::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeFile, utf16_twin_ssse3, Sample::Utf16Twin, Path::Ssse3)
    ->Unit(benchmark::kMillisecond);

} // namespace
