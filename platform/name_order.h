// The order of file names that a run converts in: bytes compared with the 26
// ASCII letters folded to lower case, every other byte (those from 0x80 up
// included) by its unsigned value, and no locale, so the order is the same
// under every setting. The run's name list keeps its names in it, and the
// POSIX search hands its names out in it so that the list only appends.
//
// Plain logic on NUL-terminated byte strings, the same on every system. It
// is kept here rather than beside the list because the search needs it, and
// the platform layer includes nothing from the layers above it. Not here:
// which names count as one name on a system (see NamesAreCaseSensitive in
// platform.h); the name list decides that from its own setting.
#pragma once

namespace platform {

constexpr unsigned char FoldAsciiCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// What becomes of two names that differ only in letter case.
enum class CaseTies : bool {
    Equal,     // they are one name: the comparison gives 0
    ByteOrder, // they are two: the one with the smaller byte at the first difference comes first
};

// -1, 0 or +1: `a` against `b` in the name order.
constexpr int CompareNames(const char* a, const char* b, CaseTies ties) {
    int caseOrder = 0; // the first difference in case alone, for a tie
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if (x == y) {
            if (x == '\0')
                return ties == CaseTies::ByteOrder ? caseOrder : 0;
            continue;
        }
        const unsigned char fx = FoldAsciiCase(x);
        const unsigned char fy = FoldAsciiCase(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
        if (caseOrder == 0)
            caseOrder = x < y ? -1 : 1;
    }
}

} // namespace platform
