// Which bytes of an ANSI code page begin a two-byte character.
//
// A small value type that the command-line split and the backup name consult
// byte by byte. The platform fills one for the system's code page; tests
// build one for any code page they like.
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

    constexpr bool Any() const {
        for (bool b : lead_)
            if (b)
                return true;
        return false;
    }

private:
    std::array<bool, 256> lead_{};
};

// Shift-JIS, for tests of the double-byte rules.
inline constexpr LeadBytes kCodePage932{{0x81, 0x9F}, {0xE0, 0xFC}};

} // namespace platform
