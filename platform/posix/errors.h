// The POSIX error numbers as the program's failure classes.
//
// Only the POSIX sources of the platform layer use this; what a class means
// to the user is decided in reports/.
#pragma once

#include "platform/platform.h"

namespace platform {

// The status for a failed call that left `number` in errno.
Status StatusFromErrno(int number);

} // namespace platform
