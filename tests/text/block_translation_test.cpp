// The block translation against the reference, the text-stream reader and
// writer of reference/ one after the other: the same bytes for every input,
// however it is split into pieces, on every path this processor has.
#include "reference/translation_reference.h"
#include "tests/text/translated_in_pieces.h"
#include "text/block_translation.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Translates `input` in pieces of the sizes given (see TranslatedInPieces).
std::string Translated(const std::string& input, const std::vector<std::size_t>& pieceSizes,
                       TranslationPath path) {
    BlockTranslation translation(path);
    return TranslatedInPieces(translation, input, pieceSizes, Growth::EachPieceAtMostDoubles);
}

// `size` bytes drawn from `alphabet`.
std::string Drawn(std::mt19937& random, const std::string& alphabet, std::size_t size) {
    std::string bytes(size, ' ');
    for (char& b : bytes)
        b = alphabet[random() % alphabet.size()];
    return bytes;
}

std::string At(std::size_t position, const std::string& what, std::size_t size = 200) {
    std::string bytes(size, 'x');
    bytes.replace(position, what.size(), what);
    return bytes;
}

struct Input {
    std::string behaviour;
    std::string bytes;
};

std::vector<Input> Inputs() {
    std::vector<Input> inputs = {
        {"empty", ""},
        {"LF lines", "one\ntwo\n"},
        {"CR LF lines", "one\r\ntwo\r\n"},
        {"LF CR LF", "\n\r\n"},
        {"CR CR LF", "\r\r\n"},
        {"a lone CR", "\r"},
        {"a final CR", "one\ntwo\r"},
        {"a CR then 0x1A", "one\r\x1Atwo\n"},
        {"0x1A first", "\x1Aone\n"},
        {"NUL and 0xFF", std::string("a\0b\n\0\xFF\n", 8)},
        {"only LFs", std::string(300, '\n')},
        {"only CRs", std::string(300, '\r')},
        {"only CR LF pairs",
         [] {
             std::string s;
             for (int i = 0; i < 150; ++i)
                 s += "\r\n";
             return s;
         }()},
    };
    // Each place of a 16- and a 32-byte block, and the edges of the two
    // blocks a vector loop leaves to the end.
    for (std::size_t at : {0,  1,  14,  15,  16,  17,  30,  31,  32,  33,  63,
                           64, 65, 127, 128, 160, 167, 168, 169, 190, 198, 199}) {
        const std::string where = " at " + std::to_string(at);
        inputs.push_back({"an LF" + where, At(at, "\n")});
        inputs.push_back({"a CR LF" + where, At(at, "\r\n", 201)});
        inputs.push_back({"a lone CR" + where, At(at, "\r")});
        inputs.push_back({"0x1A" + where, At(at, "\x1A\n")});
        inputs.push_back({"a CR before 0x1A" + where, At(at, "\r\x1A", 201)});
    }
    // The edges of the stretches of 64 and 128 bytes that the vector paths
    // take at a time, where one stretch passes on to the next.
    for (std::size_t at : {63, 64, 127, 128, 191, 192, 255, 256, 319, 320}) {
        const std::string where = " at " + std::to_string(at) + " of 400";
        inputs.push_back({"an LF" + where, At(at, "\n", 400)});
        inputs.push_back({"a CR LF" + where, At(at, "\r\n", 400)});
        inputs.push_back({"0x1A" + where, At(at, "\x1A\n", 400)});
    }
    // Every way 8 bytes can hold LFs that gain a CR, once among other bytes
    // and once among CRs; and windows of 64 bytes with 0 to 64 LFs, first
    // together and then spread over the window.
    std::string lfsAmongBytes, lfsAmongCrs, lfsTogether, lfsSpread;
    for (int mask = 0; mask < 256; ++mask)
        for (int i = 0; i < 8; ++i) {
            const bool lf = (mask >> i & 1) != 0;
            lfsAmongBytes += lf ? '\n' : 'x';
            lfsAmongCrs += lf ? '\n' : '\r';
        }
    for (int count = 0; count <= 64; ++count) {
        lfsTogether += std::string(count, '\n') + std::string(64 - count, 'x');
        for (int i = 0; i < 64; ++i)
            lfsSpread += i * count / 64 != (i + 1) * count / 64 ? '\n' : 'x';
    }
    inputs.push_back({"each pattern of LFs in 8 bytes", lfsAmongBytes});
    inputs.push_back({"each pattern of LFs among CRs in 8 bytes", lfsAmongCrs});
    inputs.push_back({"windows of 0 to 64 LFs together", lfsTogether});
    inputs.push_back({"windows of 0 to 64 LFs apart", lfsSpread});
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i)
        inputs.push_back(
            {"mixed bytes " + std::to_string(i), Drawn(random, "ab\r\n\r\n\n\0\xFF", 1 + i * 37)});
    inputs.push_back({"mixed bytes with a late 0x1A",
                      Drawn(random, "abc\r\n\n", 100000) + "\x1A" + Drawn(random, "\n", 10)});
    inputs.push_back(
        {"long lines, both line ends", Drawn(random, std::string(200, 'l') + "\n\r\n", 300000)});
    return inputs;
}

TEST(BlockTranslation, GivesTheReferenceBytesForEveryInputSplitAndPath) {
    std::mt19937 random(4);
    std::vector<std::size_t> small, large;
    for (int i = 0; i < 64; ++i) {
        small.push_back(1 + random() % 100);
        large.push_back(1 + random() % 70000);
    }
    const struct {
        const char* name;
        std::vector<std::size_t> sizes;
    } splits[] = {
        {"whole", {1u << 30}},
        {"1", {1}},
        {"2", {2}},
        {"3", {3}},
        {"4096", {4096}},
        {"65536", {65536}},
        {"random small", small},
        {"random large", large},
    };
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.behaviour);
        const std::string expected = ByteReference(input.bytes);
        for (TranslationPath path : AvailablePaths()) {
            SCOPED_TRACE(PathName(path));
            for (const auto& split : splits) {
                if (input.bytes.size() > 20000 && split.sizes[0] < 4)
                    continue; // byte by byte shows nothing new on long inputs
                SCOPED_TRACE(std::string("pieces of ") + split.name);
                ASSERT_EQ(Translated(input.bytes, split.sizes, path), expected);
            }
        }
    }
}

TEST(BlockTranslation, WritesNothingMoreOnceA0x1AEndedTheOutput) {
    for (TranslationPath path : AvailablePaths()) {
        SCOPED_TRACE(PathName(path));
        BlockTranslation translation(path);
        char out[TranslatedRoom(8)];
        EXPECT_EQ(translation.Translate("ab\x1A"
                                        "cd\n",
                                        6, out),
                  2u);
        EXPECT_TRUE(translation.Ended());
        EXPECT_EQ(translation.Translate("more\n", 5, out), 0u);
    }
}

} // namespace
