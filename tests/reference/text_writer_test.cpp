// The output translation and when its bytes are handed over: LF goes out as
// CR LF, the 4,096-byte buffer is handed over when the next byte must go
// in, large writes go out directly in multiples of 4,096, and a failure is
// told by the write during which the failing hand-over happened.
#include "reference/memory_channels.h"
#include "reference/text_writer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::MemorySink;

std::string X(std::size_t count) {
    return std::string(count, 'x');
}

struct Case {
    const char* behaviour;
    // Held as std::string so that a row can carry NUL bytes: "a\0\n" is built with its length of
    // 3, since a plain literal would end at the NUL.
    std::vector<std::string> writes;
    // Counted in translated bytes, so the sizes of a row add up to the length of its output: 3000
    // LFs become 6000 bytes, 4096 + 1904.
    std::vector<std::int32_t> handOvers; // sizes, the one of Flush last
    std::string output;
};

// Each row runs its writes through one writer, then checks both where the bytes were cut and what
// they were. For X(100), X(10000) the second write first fills the buffer with 3996 bytes, 4096
// more of the remaining 6004 go directly, and Flush brings the last 1908.
TEST(TextWriter, TranslatesAndHandsOverAtTheBufferBoundaries) {
    const Case cases[] = {
        {"LF becomes CR LF and nothing else changes",
         {"a\nb\r\n\x1A\xFF"},
         {9},
         "a\r\nb\r\r\n\x1A\xFF"},
        {"NUL bytes are written", {std::string("a\0\n", 3)}, {4}, std::string("a\0\r\n", 4)},
        {"small writes gather in the buffer", {"ab", "cd\n"}, {6}, "abcd\r\n"},
        {"the first write hands over its multiple of 4096 directly",
         {X(10000)},
         {8192, 1808},
         X(10000)},
        {"a full buffer waits for the next byte", {X(96), X(4000)}, {4096}, X(4096)},
        {"a full buffer goes when the next byte must go in",
         {X(96), X(4000), "y"},
         {4096, 1},
         X(4096) + "y"},
        {"after a full buffer a large rest goes out directly",
         {X(100), X(10000)},
         {4096, 4096, 1908},
         X(10100)},
        {"after a full buffer a small rest is buffered",
         {X(100), X(4000), X(100)},
         {4096, 104},
         X(4200)},
        {"the CR and LF of one line may go in two hand-overs",
         {X(4095) + "\n"},
         {4096, 1},
         X(4095) + "\r\n"},
        {"a long line of LFs is counted translated",
         {std::string(3000, '\n')},
         {4096, 1904},
         [] {
             std::string s;
             for (int i = 0; i < 3000; ++i)
                 s += "\r\n";
             return s;
         }()},
        {"a write larger than the staging room goes in several pieces",
         {X(300000)},
         {131072, 131072, 36864, 992},
         X(300000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        MemorySink sink;
        // A new writer for each row, because the expected sizes count from an empty buffer. The
        // sink is declared first and so outlives the writer that refers to it.
        TextWriter writer(sink);
        for (const std::string& w : c.writes)
            EXPECT_TRUE(writer.Write(w.data(), static_cast<std::int32_t>(w.size())).ok());
        // Must come before the checks: the last size of each row is what was still buffered here.
        EXPECT_TRUE(writer.Flush().ok());
        EXPECT_EQ(sink.sizes(), c.handOvers);
        EXPECT_EQ(sink.taken(), c.output);
    }
}

// The failing write follows from the running total: with three writes of 3000, the second passes
// 4096 and causes hand-over 1, which leaves 1904 buffered, and the third brings that to 4904 and
// causes hand-over 2.
TEST(TextWriter, AFailedHandOverIsToldByTheWriteDuringWhichItHappened) {
    struct FailureCase {
        const char* behaviour;
        std::vector<std::string> writes;
        int failingHandOver;
        int failingWrite; // 1-based; 0: the Flush
        std::string taken;
    };
    const FailureCase cases[] = {
        {"the buffer handed over during a later write", {X(3000), X(3000), X(3000)}, 1, 2, ""},
        {"the second buffer, handed over by the third write",
         {X(3000), X(3000), X(3000)},
         2,
         3,
         X(4096)},
        {"a direct hand-over of the first write", {X(10000), "y"}, 1, 1, ""},
        {"a direct hand-over after the buffer", {X(100), X(10000)}, 2, 2, X(4096)},
        {"the last part, handed over by Flush", {X(5000)}, 2, 0, X(4096)},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        MemorySink sink;
        sink.FailHandOver(c.failingHandOver, platform::Errc::NoSpace);
        TextWriter writer(sink);
        // Stays -1 when nothing fails, which matches no row, so a failure that is never told fails
        // the test.
        int failedWrite = -1;
        // Stops at the first failed write, so the "y" after a failed X(10000) is not written.
        for (std::size_t i = 0; i < c.writes.size() && failedWrite < 0; ++i) {
            const std::string& w = c.writes[i];
            const platform::Status s = writer.Write(w.data(), static_cast<std::int32_t>(w.size()));
            if (!s) {
                EXPECT_EQ(s.error, platform::Errc::NoSpace);
                failedWrite = static_cast<int>(i) + 1;
            }
        }
        // Called even after a failed write, to show that it brings out no dropped bytes. Its
        // result counts only when every write succeeded, as with X(5000), where 904 bytes wait for
        // it.
        const platform::Status flushed = writer.Flush();
        if (failedWrite < 0 && !flushed)
            failedWrite = 0;
        EXPECT_EQ(failedWrite, c.failingWrite);
        // What was in the buffer is dropped: nothing of it comes later.
        EXPECT_EQ(sink.taken(), c.taken);
    }
}

} // namespace
