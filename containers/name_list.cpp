// NameList: file names in the name order that platform/name_order.h gives,
// ASCII letters folded to one case, with names that differ only in case
// equal or, when the list distinguishes case, in byte order.
#include "containers/pointer_array.h"
#include "platform/name_order.h"

NameList::NameList(std::int32_t initialCapacity, std::int32_t growthStep, std::uint8_t owns,
                   std::uint8_t uniqueKeys, std::uint8_t caseMatters)
    : SortedPointerArray(initialCapacity, growthStep, owns, uniqueKeys),
      distinguishesCase(caseMatters) {}

NameList::~NameList() = default;

int NameList::Compare(void* heldKey, void* soughtKey) {
    return platform::CompareNames(
        static_cast<const char*>(heldKey), static_cast<const char*>(soughtKey),
        distinguishesCase ? platform::CaseTies::ByteOrder : platform::CaseTies::Equal);
}
