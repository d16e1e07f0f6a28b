// Which bytes of an ANSI code page begin a two-byte character.
//
// A small value type that the command-line split, the backup name and the
// search pattern's folder part consult character by character. The platform fills one for the
// system's code page; tests build one for any code page they like.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace platform {

class LeadBytes {
public:
    struct Range {
        std::uint8_t first;
        std::uint8_t last;
    };

    // No lead bytes: every byte stands for itself.
    constexpr LeadBytes() = default;

    constexpr LeadBytes(std::initializer_list<Range> ranges) {
        for (Range r : ranges)
            Mark(r);
    }

    constexpr void Mark(Range r) {
        for (int b = r.first; b <= r.last; ++b)
            lead_[static_cast<std::size_t>(b)] = true;
    }

    constexpr bool IsLead(char c) const { return lead_[static_cast<std::uint8_t>(c)]; }

    // The bytes of the character that begins at `at` in a NUL-terminated
    // text: two for a lead byte with a byte after it, else one. A lead byte
    // right before the NUL stands alone, so no step ever passes the NUL.
    constexpr std::int32_t CharacterLength(const char* at) const {
        return IsLead(at[0]) && at[1] != '\0' ? 2 : 1;
    }

private:
    std::array<bool, 256> lead_{};
};

} // namespace platform
