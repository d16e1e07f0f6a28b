#include "platform/path_rules.h"

#include "platform/platform.h"

namespace platform {

std::int32_t DirectoryPartLength(const char* pattern, PathStyle style, const LeadBytes& leadBytes) {
    const bool windows = style == PathStyle::Windows;
    // The drive is taken first and the rest read after it, so that the
    // drive's colon never takes the byte after it into a character.
    const std::int32_t drive = DriveLength(pattern, style);
    std::int32_t length = 0;
    for (std::int32_t at = drive; pattern[at] != '\0';) {
        const std::int32_t step = leadBytes.CharacterLength(pattern + at);
        if (step == 1 && (pattern[at] == '/' || (windows && pattern[at] == '\\')))
            length = at + 1;
        at += step;
    }
    // "C:*.txt" searches drive C's current folder.
    return length > 0 ? length : drive;
}

std::int32_t DriveLength(const char* path, PathStyle style) {
    return style == PathStyle::Windows && path[0] != '\0' && path[1] == ':' ? 2 : 0;
}

std::int32_t PatternDirectoryLength(const char* pattern) {
    return DirectoryPartLength(pattern, NativePathStyle(), AnsiLeadBytes());
}

} // namespace platform
