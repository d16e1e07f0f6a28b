/*
 * Gives tests their expected bytes by pumping a string through the reader and writer in memory,
 * and lists the usable translation paths.
 */
#include "reference/translation_reference.h"

#include "reference/memory_channels.h"
#include "reference/reference_reader.h"

#include <gtest/gtest.h>
#include <initializer_list>

std::string ByteReference(const std::string& backup) {
    testing_support::MemorySource source(backup);
    TextReader reader(source);
    testing_support::MemorySink sink;
    TextWriter writer(sink);
    // Static keeps 65,534 bytes off the stack; calls share it, so they must not overlap.
    static char chunk[kChunkLimit];
    for (;;) {
        const platform::ReadResult got = reader.ReadChunk(chunk, kChunkLimit);
        if (got.bytes == 0)
            break;
        EXPECT_TRUE(writer.Write(chunk, got.bytes).ok());
    }
    // The writer may still hold up to 4,096 translated bytes; without this the result would lose
    // its tail.
    EXPECT_TRUE(writer.Flush().ok());
    return sink.taken();
}

std::vector<TranslationPath> AvailablePaths() {
    std::vector<TranslationPath> paths;
    for (TranslationPath path : {TranslationPath::Scalar, TranslationPath::Sse2,
                                 TranslationPath::Ssse3, TranslationPath::Avx2})
        if (PathAvailable(path))
            paths.push_back(path);
    return paths;
}

const char* PathName(TranslationPath path) {
    static const char* const names[] = {"scalar", "SSE2", "SSSE3", "AVX2"};
    // Indexed by the enumerator's value, so the names must keep the enum's order.
    return names[static_cast<int>(path)];
}
