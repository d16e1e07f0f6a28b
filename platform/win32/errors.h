// The Win32 error codes as the program's failure classes.
//
// Only the Win32 sources of the platform layer use this; what a class means
// to the user is decided in reports/.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace platform {

// The status for a failed call that left `code` for GetLastError.
Status StatusFromWin32Error(std::uint32_t code);

// The same for the code that the calling thread holds now.
Status LastWin32Error();

} // namespace platform
