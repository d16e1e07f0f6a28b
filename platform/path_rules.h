// Where the folder part of a search pattern ends, by the rules of either
// system, so that both sets of rules can be tried on every build. The
// platform's PatternFolderLength applies the rules of the system it runs
// on; nothing else needs to know which those are. Every split of a path
// into its folder part and its bare name is made here.
#pragma once

#include "platform/code_page.h"
#include "platform/platform.h"

#include <cstdint>

namespace platform {

enum class PathStyle : std::uint8_t {
    Posix,   // '/' separates
    Windows, // '/' and '\' separate, "C:" is a drive
};

// How many leading bytes of `pattern` are its folder part: up to and
// including the last separator, or a drive where there is no separator; 0
// when there is none. A drive is taken whole and the rest read after it; a
// two-byte character is taken whole, so its second byte is never a
// separator.
std::int32_t FolderPartLength(const char* pattern, PathStyle style, const LeadBytes& leadBytes);

// How many leading bytes of `path` are a drive ("C:"): 2 where the style
// has drives and the second byte is a colon, else 0.
std::int32_t DriveLength(const char* path, PathStyle style);

// The rules of the system the program runs on.
PathStyle NativePathStyle();

// The folder part of a pattern shorter than a name field (as every pattern
// of a run is), by the rules of the system the program runs on, on its own
// and NUL-terminated: empty when there is none.
struct FolderPart {
    char text[kNameFieldSize];
    std::int32_t length;
};
FolderPart FolderPartOf(const char* pattern);

// The bare name part of `pattern`: what follows its folder part.
const char* NamePartOf(const char* pattern);

} // namespace platform
