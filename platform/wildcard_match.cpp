// Matching keeps one backtrack point, the last star seen: on a mismatch the
// star takes one more character and matching resumes after it. That is
// enough for patterns made of literals, `?` and `*`, and it never recurses,
// so no pattern can make it slow beyond length times length.
#include "platform/wildcard_match.h"

#include "platform/name_order.h"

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
int CharacterLength(const Byte* p) {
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

bool MatchPart(const Byte* pattern, const Byte* patternEnd, const Byte* name) {
    const Byte* afterStar = nullptr;     // pattern position after the last star
    const Byte* starTakesUpTo = nullptr; // where that star's run ends now
    for (;;) {
        if (*name == '\0') {
            while (pattern < patternEnd && *pattern == '*')
                ++pattern;
            if (pattern == patternEnd)
                return true;
            // The name ran out first. A star that takes one more character
            // can still help: a literal byte may then meet the first byte of
            // a character, and what follows it count as more characters.
            if (!afterStar || *starTakesUpTo == '\0')
                return false;
            starTakesUpTo += CharacterLength(starTakesUpTo);
            name = starTakesUpTo;
            pattern = afterStar;
            continue;
        }
        if (pattern < patternEnd && *pattern == '*') {
            afterStar = ++pattern;
            starTakesUpTo = name;
            continue;
        }
        if (pattern < patternEnd && *pattern == '?') {
            ++pattern;
            name += CharacterLength(name);
            continue;
        }
        if (pattern < patternEnd && FoldAsciiCase(*pattern) == FoldAsciiCase(*name)) {
            ++pattern;
            ++name;
            continue;
        }
        if (!afterStar)
            return false;
        starTakesUpTo += CharacterLength(starTakesUpTo);
        name = starTakesUpTo;
        pattern = afterStar;
    }
}

} // namespace

bool MatchesWildcard(const char* pattern, const char* name) {
    const auto* p = reinterpret_cast<const Byte*>(pattern);
    const auto* n = reinterpret_cast<const Byte*>(name);
    const std::size_t length = std::strlen(pattern);
    if (MatchPart(p, p + length, n))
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
        return MatchPart(p, p + length - 2, n);
    const bool endsInDot = length >= 1 && pattern[length - 1] == '.';
    return endsInDot && MatchPart(p, p + length - 1, n);
}

} // namespace platform
