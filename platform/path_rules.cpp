#include "platform/path_rules.h"

#include <cstring>

namespace platform {

std::int32_t FolderPartLength(const char* pattern, PathStyle style, const LeadBytes& leadBytes) {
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

std::int32_t PatternFolderLength(const char* pattern) {
    return FolderPartLength(pattern, NativePathStyle(), AnsiLeadBytes());
}

FolderPart FolderPartOf(const char* pattern) {
    FolderPart folder{};
    folder.length = PatternFolderLength(pattern);
    std::memcpy(folder.text, pattern, static_cast<std::size_t>(folder.length));
    return folder;
}

const char* NamePartOf(const char* pattern) {
    return pattern + PatternFolderLength(pattern);
}

} // namespace platform
