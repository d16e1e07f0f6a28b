// A translation fed its input in pieces, the way a conversion reads a file:
// each piece in a buffer of its own exact size and its output in exactly
// TranslatedRoom bytes, so that the address sanitizer sees a read or write
// past either.
#pragma once

#include "text/block_translation.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// How far the output may grow, checked as the pieces go.
enum class Growth {
    // No piece gives more than twice its own bytes.
    EachPieceAtMostDoubles,
    // The output so far is never more than twice the input so far (a
    // translation may hold bytes back for the next piece).
    OutputSoFarAtMostDoubles,
};

// Translates `input` through `translation` in pieces of the sizes given (in
// turn, again from the first when they run out); gives all the output.
template <class Translation>
std::string TranslatedInPieces(Translation& translation, const std::string& input,
                               const std::vector<std::size_t>& pieceSizes, Growth growth) {
    std::string output;
    std::size_t at = 0;
    for (std::size_t i = 0; at < input.size(); ++i) {
        const std::size_t size = std::min(pieceSizes[i % pieceSizes.size()], input.size() - at);
        const auto piece = std::make_unique<char[]>(size);
        input.copy(piece.get(), size, at);
        const auto out = std::make_unique<char[]>(TranslatedRoom(size));
        const std::size_t written = translation.Translate(piece.get(), size, out.get());
        if (growth == Growth::EachPieceAtMostDoubles) {
            EXPECT_LE(written, 2 * size);
        }
        output.append(out.get(), written);
        at += size;
        if (growth == Growth::OutputSoFarAtMostDoubles) {
            EXPECT_LE(output.size(), 2 * at) << "the output more than doubles";
        }
    }
    return output;
}
