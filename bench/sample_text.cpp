// A splitmix64 generator: a fixed algorithm, unlike the standard library's
// distributions, so a random-number seed gives the same bytes everywhere.
#include "bench/sample_text.h"

#include <unordered_set>

namespace {
constexpr std::string_view kPrintable =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-()";
constexpr std::size_t kLongestLine = 80;
} // namespace

std::uint64_t SampleText::Next() {
    // Only this addition changes the state; the mixing below shapes the result alone, so the nth
    // draw depends on just the seed and n.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

char SampleText::Printable() {
    return kPrintable[Next() % kPrintable.size()];
}

void SampleText::AppendLines(std::string& out, std::size_t lfSize, std::string_view lineEnd) {
    std::size_t made = 0;
    while (made < lfSize) {
        std::size_t length = Next() % (kLongestLine + 1);
        // Leaves one byte for the line end: with 10 bytes left, a draw of 30 becomes 9, and with 1
        // left the line is empty. The loop's condition keeps this subtraction from wrapping below
        // zero.
        if (length > lfSize - made - 1)
            length = lfSize - made - 1;
        for (std::size_t i = 0; i < length; ++i)
            out += Printable();
        out += lineEnd;
        // Counts one byte for the line end even when `lineEnd` is CR LF, so both kinds of ending
        // draw the same lines from one seed.
        made += length + 1;
    }
}

void SampleText::AppendLine(std::string& out, std::size_t size) {
    if (size == 0)
        return;
    // Stops one short of `size` to leave the LF its place; a size of 1 gives the LF alone.
    for (std::size_t i = 0; i + 1 < size; ++i)
        out += Printable();
    out += '\n';
}

std::size_t SampleText::UpTo(std::size_t most) {
    return static_cast<std::size_t>(Next() % (most + 1));
}

std::vector<std::string> SampleText::Names(std::size_t count) {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> names;
    // Names that differ only in letter case count as one, as in the list.
    std::unordered_set<std::string> folded;
    while (names.size() < count) {
        std::string name;
        for (int i = 0; i < 8; ++i)
            name += kLetters[Next() % kLetters.size()];
        std::string key = name;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // A repeated key adds nothing and the loop draws again, so the list still reaches `count`.
        // The name keeps its drawn case; only the key is folded.
        if (folded.insert(key).second)
            names.push_back(name + ".txt");
    }
    return names;
}
