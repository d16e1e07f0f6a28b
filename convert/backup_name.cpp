// The name is split in one scan, character by character, then composed
// again from its cut parts.
#include "convert/backup_name.h"

#include <cstring>

namespace {

struct Span {
    const char* begin;
    std::int32_t length;
};

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The part kept to at most 255 bytes without splitting a two-byte character.
Span Cut(Span part, const platform::LeadBytes& leadBytes) {
    if (part.length <= kNamePartLimit)
        return part;
    std::int32_t kept = 0;
    for (;;) {
        const std::int32_t next = kept + leadBytes.CharacterLength(part.begin + kept);
        if (next > kNamePartLimit)
            return {part.begin, kept};
        kept = next;
    }
}

bool EndsInSeparator(Span part, const platform::LeadBytes& leadBytes) {
    bool separator = false;
    for (std::int32_t at = 0; at < part.length;) {
        const std::int32_t length = leadBytes.CharacterLength(part.begin + at);
        separator = length == 1 && IsSeparator(part.begin[at]);
        at += length;
    }
    return separator;
}

char* Append(char* to, Span part) {
    std::memcpy(to, part.begin, static_cast<std::size_t>(part.length));
    return to + part.length;
}

} // namespace

BackupPath BackupNameOf(const char* name, const platform::LeadBytes& leadBytes) {
    const bool hasDrive = name[0] != '\0' && name[1] == ':';
    const char* rest = hasDrive ? name + 2 : name;

    const char* afterSeparator = rest; // where the directory part ends
    const char* lastDot = nullptr;
    const char* at = rest;
    while (*at != '\0') {
        const std::int32_t length = leadBytes.CharacterLength(at);
        if (length == 1 && IsSeparator(*at))
            afterSeparator = at + 1;
        else if (length == 1 && *at == '.')
            lastDot = at;
        at += length;
    }
    const char* end = at;
    const char* baseEnd = lastDot && lastDot >= afterSeparator ? lastDot : end;

    const Span directory = Cut({rest, static_cast<std::int32_t>(afterSeparator - rest)}, leadBytes);
    const Span base =
        Cut({afterSeparator, static_cast<std::int32_t>(baseEnd - afterSeparator)}, leadBytes);

    BackupPath backup;
    char* out = backup.text;
    if (hasDrive) {
        *out++ = name[0];
        *out++ = ':';
    }
    out = Append(out, directory);
    // Only a directory part that lost its end in the cut lacks a separator.
    if (directory.length > 0 && !EndsInSeparator(directory, leadBytes))
        *out++ = '\\';
    out = Append(out, base);
    std::memcpy(out, ".BAK", 5);
    return backup;
}
