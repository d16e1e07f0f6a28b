// The reference input translation, the one the copy loop used before the
// block translation: CR LF arrives as LF, the first 0x1A ends the input,
// chunks end at LF or after 65,534 bytes, and a failed read ends the input
// with its failure after the bytes before it.
#include "reference/memory_channels.h"
#include "reference/reference_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::MemorySource;

// Drains a TextReader over an in-memory source into a list of chunks, which the tests compare with
// the bytes, chunk bounds and read requests they expect. A chunk of zero bytes is the sole sign of
// the end, and the status that comes with it, handed out through `last`, tells a plain end from a
// failed read. The buffer is static and reused, so each chunk is copied out before the next read.
std::vector<std::string> ChunksOf(TextReader& reader, platform::Status* last = nullptr) {
    static char chunk[kChunkLimit];
    std::vector<std::string> chunks;
    for (;;) {
        const platform::ReadResult got = reader.ReadChunk(chunk, kChunkLimit);
        if (got.bytes == 0) {
            if (last)
                *last = got.status;
            return chunks;
        }
        // The length is passed because a chunk may hold a NUL, as one case below does.
        chunks.emplace_back(chunk, static_cast<std::size_t>(got.bytes));
    }
}

std::string Joined(const std::vector<std::string>& chunks) {
    std::string all;
    for (const std::string& c : chunks)
        all += c;
    return all;
}

struct Case {
    const char* behaviour;
    std::string input;
    std::string delivered;
};

TEST(TextReader, DeliversTheSameBytesHoweverTheInputComesInPieces) {
    // The row with a NUL gives its length, 6, since a string built from the bare literal would
    // stop before the NUL and lose the last two bytes.
    const Case cases[] = {
        {"CR LF arrives as LF", "a\r\nb\r\n", "a\nb\n"},
        {"LF alone arrives unchanged", "a\nb", "a\nb"},
        {"a CR before another CR arrives", "\r\r\n", "\r\n"},
        {"a CR before another byte arrives", std::string("a\rb\r\0c", 6),
         std::string("a\rb\r\0c", 6)},
        {"a last CR arrives", "ab\r", "ab\r"},
        {"a CR before 0x1A arrives and 0x1A ends the input", "a\r\x1A\r\nb", "a\r"},
        {"LF CR LF arrives as two LFs", "\n\r\n", "\n\n"},
        {"0xFF is an ordinary byte", "\xFF\r\n\xFF", "\xFF\n\xFF"},
    };
    for (const Case& c : cases) {
        // Small pieces put the cuts in different places: pieces of 2 part "a\r\nb\r\n" right after
        // its first CR, while the largest size takes each of these inputs whole.
        for (std::int32_t piece : {1, 2, 3, 5, kStreamBufferSize}) {
            SCOPED_TRACE(std::string(c.behaviour) + ", pieces of " + std::to_string(piece));
            MemorySource source(c.input, piece);
            TextReader reader(source);
            EXPECT_EQ(Joined(ChunksOf(reader)), c.delivered);
        }
    }
}

TEST(TextReader, ChunksEndAfterTheirLfOrAt65534Bytes) {
    // The 70,000 x's overrun one chunk: 65,534 fill the third, and the other 4,466 end with the LF
    // in the fourth. "tail" has no LF and is ended by the input.
    MemorySource source("ab\r\ncd\n" + std::string(70000, 'x') + "\r\n" + "tail");
    TextReader reader(source);
    const std::vector<std::string> chunks = ChunksOf(reader);
    // Asserted, since the lines below index five chunks.
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0], "ab\n");
    EXPECT_EQ(chunks[1], "cd\n");
    EXPECT_EQ(chunks[2], std::string(65534, 'x'));
    EXPECT_EQ(chunks[3], std::string(70000 - 65534, 'x') + "\n");
    EXPECT_EQ(chunks[4], "tail");
}

TEST(TextReader, ReadsOneMoreByteToDecideACrThatEndsAPiece) {
    // One byte short of a full buffer, so the CR added in each case is the last byte of the first
    // read and its fate hangs on the next one.
    const std::string full(kStreamBufferSize - 1, 'x');
    const Case cases[] = {
        {"an LF after it drops the CR", full + "\r\nnext", full + "\nnext"},
        {"another byte after it keeps the CR", full + "\rnext", full + "\rnext"},
        {"a CR after it keeps both", full + "\r\r\n", full + "\r\n"},
        {"the end of the input keeps the CR", full + "\r", full + "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        MemorySource source(c.input);
        TextReader reader(source);
        EXPECT_EQ(Joined(ChunksOf(reader)), c.delivered);
        ASSERT_GE(source.requests().size(), 2u);
        EXPECT_EQ(source.requests()[0], kStreamBufferSize);
        // Only the single byte that decides the CR is asked for, not another bufferful.
        EXPECT_EQ(source.requests()[1], 1);
    }
}

TEST(TextReader, ReadsNothingAfterTheFirst0x1A) {
    MemorySource source("ab\x1A" + std::string(3 * kStreamBufferSize, 'c'));
    TextReader reader(source);
    EXPECT_EQ(Joined(ChunksOf(reader)), "ab");
    char chunk[16];
    // A read after the end must report the end again, without an error and without going back to
    // the source.
    const platform::ReadResult again = reader.ReadChunk(chunk, sizeof chunk);
    EXPECT_EQ(again.bytes, 0);
    EXPECT_TRUE(again.status.ok());
    EXPECT_EQ(source.requests().size(), 1u);
}

TEST(TextReader, AFailedReadEndsTheInputAfterTheBytesBeforeIt) {
    // Fills the first read exactly, so the b's could come only from the second, which fails.
    const std::string first(kStreamBufferSize, 'a');
    MemorySource source(first + "bbbb\n");
    source.FailRead(2, platform::Errc::NoSpace);
    TextReader reader(source);
    platform::Status last;
    EXPECT_EQ(Joined(ChunksOf(reader, &last)), first);
    EXPECT_EQ(last.error, platform::Errc::NoSpace);

    char chunk[16];
    // The failure sticks: asking again gives the same error, and the count below stays at two
    // requests.
    const platform::ReadResult again = reader.ReadChunk(chunk, sizeof chunk);
    EXPECT_EQ(again.bytes, 0);
    EXPECT_EQ(again.status.error, platform::Errc::NoSpace);
    EXPECT_EQ(source.requests().size(), 2u);
}

TEST(TextReader, AFailedDecidingReadKeepsTheCrAndEndsTheInput) {
    const std::string full(kStreamBufferSize - 1, 'x');
    // The LF is there, but the read that would fetch it fails. The CR is therefore delivered as an
    // ordinary byte, whereas the same input without the failure would lose it.
    MemorySource source(full + "\r\nmore");
    source.FailRead(2, platform::Errc::Other);
    TextReader reader(source);
    platform::Status last;
    EXPECT_EQ(Joined(ChunksOf(reader, &last)), full + "\r");
    EXPECT_EQ(last.error, platform::Errc::Other);
}

} // namespace
