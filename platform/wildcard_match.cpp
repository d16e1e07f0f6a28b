// Matching follows every way through the pattern at once: after each
// pattern character it knows the set of name positions that the pattern so
// far can end at. A star's run steps a character at a time from where it
// starts, and a literal byte may meet the first byte of a character, so
// which positions count depends on the way taken; holding them all keeps
// every way. It never recurses, and no pattern can make it slow beyond
// length times length.
#include "platform/wildcard_match.h"

#include "platform/name_order.h"
#include "platform/platform.h"

#include <bitset>
#include <cstring>

namespace platform {
namespace {

using Byte = unsigned char;

constexpr bool IsContinuation(Byte c) {
    return (c & 0xC0) == 0x80;
}

// The length of the character at `p`: the whole UTF-8 sequence when the
// bytes form a well-formed one (no overlong forms, no surrogates, nothing
// above U+10FFFF), else 1. Never reads past a NUL, which is no continuation.
int Utf8SequenceLength(const Byte* p) {
    const Byte c = p[0];
    int length = 1;
    Byte secondLow = 0x80;
    Byte secondHigh = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            secondLow = 0xA0;
        if (c == 0xED)
            secondHigh = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            secondLow = 0x90;
        if (c == 0xF4)
            secondHigh = 0x8F;
    }
    if (length == 1)
        return 1;
    if (p[1] < secondLow || p[1] > secondHigh)
        return 1;
    for (int i = 2; i < length; ++i)
        if (!IsContinuation(p[i]))
            return 1;
    return length;
}

// The name positions 0 to the name's length; a name is shorter than a name
// field.
using Positions = std::bitset<kNameFieldSize>;

bool MatchPart(const Byte* pattern, const Byte* patternEnd, const Byte* name, std::size_t length) {
    Positions reached;
    reached.set(0);
    for (const Byte* p = pattern; p < patternEnd && reached.any(); ++p) {
        Positions next;
        if (*p == '*') {
            next = reached;
            // Ascending, so that a run goes on from every place it reaches.
            for (std::size_t n = 0; n < length; ++n)
                if (next[n])
                    next.set(n + static_cast<std::size_t>(Utf8SequenceLength(name + n)));
        } else {
            for (std::size_t n = 0; n < length; ++n) {
                if (!reached[n])
                    continue;
                if (*p == '?')
                    next.set(n + static_cast<std::size_t>(Utf8SequenceLength(name + n)));
                else if (FoldAsciiCase(*p) == FoldAsciiCase(name[n]))
                    next.set(n + 1);
            }
        }
        reached = next;
    }
    return reached[length];
}

} // namespace

bool MatchesWildcard(const char* pattern, const char* name) {
    const auto* p = reinterpret_cast<const Byte*>(pattern);
    const auto* n = reinterpret_cast<const Byte*>(name);
    const std::size_t nameLength = std::strlen(name);
    if (nameLength >= kNameFieldSize)
        return false;
    const std::size_t length = std::strlen(pattern);
    if (MatchPart(p, p + length, n, nameLength))
        return true;
    if (std::strchr(name, '.'))
        return false;
    // A name without a dot has no extension, so a pattern that asks for any
    // extension (a final ".*") or for none (a final ".") names it too, that
    // ending matching nothing. The rest is matched as it stands: after a
    // final "..", a dot is left that such a name cannot match.
    const bool endsInDotStar =
        length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*';
    if (endsInDotStar)
        return MatchPart(p, p + length - 2, n, nameLength);
    const bool endsInDot = length >= 1 && pattern[length - 1] == '.';
    return endsInDot && MatchPart(p, p + length - 1, n, nameLength);
}

} // namespace platform
