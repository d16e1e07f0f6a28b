// Command line and names on POSIX. The system hands the program its
// arguments already split, and file names are plain bytes with no ANSI code
// page: no byte begins a two-byte character, and names that differ in any
// byte, letter case included, are different names.
#include "platform/platform.h"

namespace platform {

const char* RawCommandLine() {
    return nullptr;
}

const LeadBytes& AnsiLeadBytes() {
    static constexpr LeadBytes none;
    return none;
}

bool NamesAreCaseSensitive() {
    return true;
}

} // namespace platform
