// Command line and code page on POSIX. The system hands the program its
// arguments already split, and file names are plain bytes with no ANSI code
// page: no byte begins a two-byte character.
#include "platform/platform.h"

namespace platform {

const char* RawCommandLine() {
    return nullptr;
}

const LeadBytes& AnsiLeadBytes() {
    static constexpr LeadBytes none;
    return none;
}

} // namespace platform
