// The lead bytes of the code pages that the double-byte rules are tried in.
#pragma once

#include "platform/code_page.h"

namespace testing_support {

// Shift-JIS: lead bytes 0x81-0x9F and 0xE0-0xFC.
inline constexpr platform::LeadBytes kCodePage932{{0x81, 0x9F}, {0xE0, 0xFC}};

} // namespace testing_support
