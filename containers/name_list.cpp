// NameList: file names ordered byte by byte, ignoring the case of the 26
// ASCII letters only, so the order is the same under every locale.
#include "containers/pointer_array.h"

namespace {
constexpr unsigned char FoldAsciiCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
} // namespace

NameList::NameList(std::int32_t initialCapacity, std::int32_t growthStep, std::uint8_t owns,
                   std::uint8_t uniqueKeys)
    : SortedPointerArray(initialCapacity, growthStep, owns, uniqueKeys) {}

NameList::~NameList() = default;

int NameList::Compare(void* heldKey, void* soughtKey) {
    const auto* held = static_cast<const unsigned char*>(heldKey);
    const auto* sought = static_cast<const unsigned char*>(soughtKey);
    for (;; ++held, ++sought) {
        if (*held == *sought) {
            if (*held == '\0')
                return 0;
            continue;
        }
        const unsigned char a = FoldAsciiCase(*held);
        const unsigned char b = FoldAsciiCase(*sought);
        if (a != b)
            return a < b ? -1 : 1;
    }
}
