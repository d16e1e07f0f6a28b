// The POSIX search's wildcard matcher against a second matcher written here
// by another method: the first walks the pattern forwards, holding after
// each pattern character every name position that some way through the
// pattern reaches; this one works out, for every place in the pattern and
// the name, whether the rest can match (a table filled from the ends
// backwards). Characters are found
// by decoding UTF-8 code points rather than by ranges of bytes.
//
// Input: the pattern, a NUL, the name (each of at most 259 bytes).
#include "fuzz/fuzz_check.h"
#include "platform/wildcard_match.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLongest = 259;

// The bytes of the character at `at`: a whole UTF-8 sequence when it decodes
// to a code point in its shortest form, not a surrogate and at most
// U+10FFFF; else one byte.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead >> 5 == 0b110) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >> 4 == 0b1110) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >> 3 == 0b11110) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 1;
    }
    if (at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (next >> 6 != 0b10)
            return 1;
        point = point << 6 | (next & 0x3F);
    }
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
        return 1;
    return length;
}

bool SameByte(char a, char b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return fold(a) == fold(b);
}

// matches[p][n]: whether pattern[p..] matches name[n..].
bool Matches(std::string_view pattern, std::string_view name) {
    const std::size_t P = pattern.size();
    const std::size_t N = name.size();
    std::vector<std::vector<char>> matches(P + 1, std::vector<char>(N + 1, 0));
    matches[P][N] = 1;
    for (std::size_t p = P; p-- > 0;) {
        for (std::size_t n = N + 1; n-- > 0;) {
            const char c = pattern[p];
            const std::size_t step = n < N ? Utf8SequenceLength(name, n) : 0;
            if (c == '*')
                matches[p][n] = matches[p + 1][n] || (n < N && matches[p][n + step]);
            else if (c == '?')
                matches[p][n] = n < N && matches[p + 1][n + step];
            else
                matches[p][n] = n < N && SameByte(c, name[n]) && matches[p + 1][n + 1];
        }
    }
    return matches[0][0];
}

// A name without a dot has no extension: a final ".*" (any extension) and a
// final "." (none) both take it in, the rest of the pattern matched as usual.
bool ReferenceMatch(std::string_view pattern, std::string_view name) {
    if (Matches(pattern, name))
        return true;
    if (name.find('.') != std::string_view::npos)
        return false;
    for (const std::string_view noExtension : {".*", "."})
        if (pattern.ends_with(noExtension))
            return Matches(pattern.substr(0, pattern.size() - noExtension.size()), name);
    return false;
}

std::unique_ptr<char[]> ExactCopy(std::string_view text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos)
        return 0;
    const std::string_view pattern = input.substr(0, std::min(split, kLongest));
    std::string_view name = input.substr(split + 1);
    name = name.substr(0, std::min(name.find('\0'), kLongest));

    // Exact copies, so that a read past either NUL is caught.
    const auto patternCopy = ExactCopy(pattern);
    const auto nameCopy = ExactCopy(name);
    FuzzCheck(platform::MatchesWildcard(patternCopy.get(), nameCopy.get()) ==
                  ReferenceMatch(pattern, name),
              "the matcher agrees with the reference");
    return 0;
}
