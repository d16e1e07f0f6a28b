// The model the suites hold a converted file to, for text of the byte rule:
// an LF without a CR before it gains one, and from the first 0x1A on
// nothing is kept. Small enough to be plainly right.
#pragma once

#include <string>

namespace testing_support {

inline std::string ConvertedText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && text[i] != '\x1A'; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace testing_support
