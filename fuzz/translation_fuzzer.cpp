// The conversion's block translation against its reference: arbitrary
// bytes read through the reference text reader in arbitrary piece sizes,
// the chunks written through the text writer, both sides compared with a
// plain model of what the translations do; then the same bytes put through
// the block translation in the same piece sizes, on every path this
// processor has, which must give the very bytes the writer gave. The same
// bytes then go through the translation of a whole file, which must give
// the writer's bytes too unless they begin with a UTF-16 mark and are of
// even length, and then what a plain model of the rule in 16-bit units
// gives; and through the translation in 16-bit units of either order
// whatever they begin with, held to that model.
//
// Input: byte 0 the chunk limit (0 for the reference copy loop's own), byte
// 1 flags (bit 0: the last read fails instead of meeting the end; bits 1-3:
// how many piece sizes follow, less one), then the piece sizes (0: as many
// as asked; for the block translation, all that is left), then the bytes of
// the file.
#include "fuzz/fuzz_check.h"
#include "reference/reference_reader.h"
#include "reference/text_writer.h"
#include "text/block_translation.h"
#include "text/text_translation.h"
#include "text/utf16_translation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reading: everything from the first 0x1A on is gone, and a CR right before
// an LF is dropped.
std::string ReadModel(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n')
            text += bytes[i];
    return text;
}

// Writing: each LF goes out as CR LF.
std::string WriteModel(std::string_view text) {
    std::string bytes;
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

class PiecewiseSource final : public PieceSource {
public:
    PiecewiseSource(std::string_view bytes, std::vector<std::int32_t> pieceSizes, bool failsAtEnd)
        : bytes_(bytes), pieceSizes_(std::move(pieceSizes)), failsAtEnd_(failsAtEnd) {}

    platform::ReadResult ReadPiece(char* into, std::int32_t size) override {
        FuzzCheck(size >= 1 && size <= kStreamBufferSize, "a read asks for 1 to 4096 bytes");
        if (position_ == bytes_.size()) {
            if (failsAtEnd_)
                return {0, {platform::Errc::Other}};
            return {0, {}};
        }
        std::int32_t piece = pieceSizes_[reads_++ % pieceSizes_.size()];
        if (piece == 0)
            piece = size;
        const std::size_t take =
            std::min({static_cast<std::size_t>(size), static_cast<std::size_t>(piece),
                      bytes_.size() - position_});
        std::memcpy(into, bytes_.data() + position_, take);
        position_ += take;
        return {static_cast<std::int32_t>(take), {}};
    }

private:
    std::string_view bytes_;
    std::vector<std::int32_t> pieceSizes_;
    bool failsAtEnd_;
    std::size_t position_ = 0;
    std::size_t reads_ = 0;
};

// The file translated by blocks, in pieces of the sizes given, each in a
// buffer of its exact size so that the sanitizer sees any read or write
// past it.
std::string TranslatedByBlocks(std::string_view file, const std::vector<std::int32_t>& sizes,
                               TranslationPath path) {
    BlockTranslation translation(path);
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < file.size(); ++i) {
        const std::size_t asked = static_cast<std::size_t>(sizes[i % sizes.size()]);
        const std::size_t size = asked == 0 ? file.size() - at : std::min(asked, file.size() - at);
        const auto piece = std::make_unique<char[]>(size);
        std::memcpy(piece.get(), file.data() + at, size);
        const auto translated = std::make_unique<char[]>(TranslatedRoom(size));
        const std::size_t written = translation.Translate(piece.get(), size, translated.get());
        FuzzCheck(written <= 2 * size, "a piece at most doubles");
        FuzzCheck(!translation.Ended() || file.substr(0, at + size).find('\x1A') != file.npos,
                  "only a 0x1A ends the output");
        out.append(translated.get(), written);
        at += size;
    }
    return out;
}

// The rule in 16-bit units, a unit at a time: an LF unit gains a CR unit
// unless one comes right before it, and the first U+001A ends the text.
// `bytes` is whole units.
std::string UnitModel(std::string_view bytes, UnitOrder order) {
    const std::size_t low = order == UnitOrder::LittleEndian ? 0 : 1;
    const auto is = [&](std::size_t at, char character) {
        return bytes[at + low] == character && bytes[at + 1 - low] == 0;
    };
    std::string out;
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        if (is(at, '\x1A'))
            return out;
        if (is(at, '\n') && (at == 0 || !is(at - 2, '\r')))
            out +=
                order == UnitOrder::LittleEndian ? std::string("\r\0", 2) : std::string("\0\r", 2);
        out.append(bytes.substr(at, 2));
    }
    return out;
}

// A translation of either kind fed `file` in pieces of the sizes given, as
// TranslatedByBlocks does.
template <typename Translation>
std::string TranslatedInPieces(Translation& translation, std::string_view file,
                               const std::vector<std::int32_t>& sizes) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < file.size(); ++i) {
        const std::size_t asked = static_cast<std::size_t>(sizes[i % sizes.size()]);
        const std::size_t size = asked == 0 ? file.size() - at : std::min(asked, file.size() - at);
        const auto piece = std::make_unique<char[]>(size);
        std::memcpy(piece.get(), file.data() + at, size);
        const auto translated = std::make_unique<char[]>(TranslatedRoom(size));
        out.append(translated.get(), translation.Translate(piece.get(), size, translated.get()));
        at += size;
        FuzzCheck(out.size() <= 2 * at, "the output at most doubles");
    }
    return out;
}

class RecordingSink final : public HandOverSink {
public:
    platform::Status HandOver(const char* bytes, std::int32_t size) override {
        FuzzCheck(size > 0, "a hand-over is never empty");
        sizes.push_back(size);
        taken.append(bytes, static_cast<std::size_t>(size));
        return {};
    }

    std::vector<std::int32_t> sizes;
    std::string taken;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::int32_t limit = data[0] == 0 ? kChunkLimit : data[0];
    const bool failsAtEnd = (data[1] & 1) != 0;
    const std::size_t sizeCount = ((data[1] >> 1) & 7) + 1;
    if (size < 2 + sizeCount)
        return 0;
    const std::vector<std::int32_t> pieceSizes(data + 2, data + 2 + sizeCount);
    const std::string_view file(reinterpret_cast<const char*>(data) + 2 + sizeCount,
                                size - 2 - sizeCount);

    PiecewiseSource source(file, pieceSizes, failsAtEnd);
    TextReader reader(source);
    RecordingSink sink;
    TextWriter writer(sink);
    // Exactly `limit` bytes, so a chunk that overran them would be caught.
    const auto chunk = std::make_unique<char[]>(static_cast<std::size_t>(limit));
    std::string delivered;
    bool lastWasShort = false;
    platform::ReadResult got;
    for (;;) {
        got = reader.ReadChunk(chunk.get(), limit);
        if (got.bytes == 0)
            break;
        FuzzCheck(got.status.ok(), "a chunk with bytes has an ok status");
        FuzzCheck(got.bytes <= limit, "a chunk keeps to its limit");
        FuzzCheck(!lastWasShort, "only the last chunk is short of its limit without an LF");
        const std::int32_t last = got.bytes - 1;
        FuzzCheck(!std::memchr(chunk.get(), '\n', static_cast<std::size_t>(last)),
                  "a chunk holds an LF only as its last byte");
        lastWasShort = got.bytes < limit && chunk[static_cast<std::size_t>(last)] != '\n';
        delivered.append(chunk.get(), static_cast<std::size_t>(got.bytes));
        FuzzCheck(writer.Write(chunk.get(), got.bytes).ok(), "a write to a sound sink succeeds");
    }
    const bool failureReached = failsAtEnd && file.find('\x1A') == std::string_view::npos;
    FuzzCheck(got.status.ok() != failureReached, "the end tells a failed read from the end");
    const platform::ReadResult again = reader.ReadChunk(chunk.get(), limit);
    FuzzCheck(again.bytes == 0 && again.status.error == got.status.error,
              "the end of the input stays the end");
    FuzzCheck(delivered == ReadModel(file), "the reader delivers the input translation");

    const std::size_t handedBeforeFlush = sink.sizes.size();
    FuzzCheck(writer.Flush().ok(), "flushing to a sound sink succeeds");
    for (std::size_t i = 0; i < handedBeforeFlush; ++i)
        FuzzCheck(sink.sizes[i] % kStreamBufferSize == 0,
                  "hand-overs during writes are whole buffers");
    FuzzCheck(sink.sizes.size() - handedBeforeFlush <= 1, "a flush hands over at most once");
    if (sink.sizes.size() > handedBeforeFlush)
        FuzzCheck(sink.sizes.back() <= kStreamBufferSize, "a flush hands over one buffer at most");
    FuzzCheck(sink.taken == WriteModel(delivered), "the writer gives the output translation");

    for (TranslationPath path : {TranslationPath::Scalar, TranslationPath::Sse2,
                                 TranslationPath::Ssse3, TranslationPath::Avx2}) {
        if (PathAvailable(path))
            FuzzCheck(TranslatedByBlocks(file, pieceSizes, path) == sink.taken,
                      "the block translation gives the reference bytes");
    }

    const auto fileSize = static_cast<std::int64_t>(file.size());
    const TextUnits units = file.size() >= 2 ? UnitsOf(file.data(), fileSize) : TextUnits::Bytes;
    const std::string wholeFile = units == TextUnits::Bytes ? sink.taken
                                  : units == TextUnits::Utf16LittleEndian
                                      ? UnitModel(file, UnitOrder::LittleEndian)
                                      : UnitModel(file, UnitOrder::BigEndian);
    for (TranslationPath path : {TranslationPath::Scalar, TranslationPath::Sse2,
                                 TranslationPath::Ssse3, TranslationPath::Avx2}) {
        if (!PathAvailable(path))
            continue;
        TextTranslation text(fileSize, path);
        FuzzCheck(TranslatedInPieces(text, file, pieceSizes) == wholeFile,
                  "a file is translated by the rule its mark and length choose");
        // An input cut inside its last unit leaves that half unit held.
        const std::string_view units16 = file.substr(0, file.size() & ~std::size_t{1});
        for (UnitOrder order : {UnitOrder::LittleEndian, UnitOrder::BigEndian}) {
            Utf16Translation translation(order, path);
            FuzzCheck(TranslatedInPieces(translation, file, pieceSizes) ==
                          UnitModel(units16, order),
                      "the translation in 16-bit units gives the model's bytes");
        }
    }
    return 0;
}
