// The bounded wait for a file's conversion lock: another run that holds it
// is given a moment to finish before the file is passed over.
#pragma once

#include "platform/platform.h"

#include <cstdint>

// Takes the conversion lock of `file`, asking again while another process
// holds it, for up to `waitMilliseconds`; AccessDenied when it is still
// held then, or as soon as an interrupt asks the run to stop. Any other
// failure of the lock is given back at once.
platform::Status WaitForLock(platform::System& system, platform::File file,
                             std::int32_t waitMilliseconds);
