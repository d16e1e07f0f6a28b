// A lead-byte table taken from the first 32 bytes of a fuzzer's input: bit
// b % 8 of byte b / 8 marks byte value b as a lead byte.
#pragma once

#include "platform/code_page.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kLeadBytesInputSize = 32;

// `lowest` leaves every byte below it a one-byte character, as real code
// pages do for ASCII.
inline platform::LeadBytes LeadBytesFromInput(const std::uint8_t* bits, int lowest = 0) {
    platform::LeadBytes leadBytes;
    for (int b = lowest; b < 256; ++b)
        if (bits[b / 8] & (1u << (b % 8)))
            leadBytes.Mark({static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b)});
    return leadBytes;
}
