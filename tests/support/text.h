// Small helpers for the texts that tests build and look through.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// `count` bytes of `c`.
inline std::string Repeat(char c, std::size_t count) {
    return std::string(count, c);
}

// How often `part` (not empty) stands in `text`, overlapping ones counted.
inline std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace testing_support
