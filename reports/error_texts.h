// The texts a user reads for the failures of a conversion: seven, whatever
// the system. Not here: the system's own numbers (platform/ sorts them).
#pragma once

#include "platform/platform.h"

// Which call failed, where that changes the text.
enum class FailedCall : std::uint8_t { Other, Write };

const char* ErrorText(platform::Errc error, FailedCall call);
