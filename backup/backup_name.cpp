// The name is split where the folder part ends by the rules of Windows,
// whatever the system, so that a name of either kind keeps its folder; the
// base ends at the last dot after it. The parts are cut, then composed
// again.
#include "backup/backup_name.h"

#include "platform/path_rules.h"

#include <cstring>

namespace {

using platform::PathStyle;

struct Span {
    const char* begin;
    std::int32_t length;
};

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

char* Append(char* to, Span part) {
    std::memcpy(to, part.begin, static_cast<std::size_t>(part.length));
    return to + part.length;
}

// Where the last one-byte dot of the NUL-terminated `fileName` is, or its
// end when it has none.
const char* BaseEnd(const char* fileName, const platform::LeadBytes& leadBytes) {
    const char* lastDot = nullptr;
    const char* at = fileName;
    while (*at != '\0') {
        const std::int32_t length = leadBytes.CharacterLength(at);
        if (length == 1 && *at == '.')
            lastDot = at;
        at += length;
    }
    return lastDot ? lastDot : at;
}

} // namespace

BackupPath BackupNameOf(const char* name, const platform::LeadBytes& leadBytes) {
    const std::int32_t driveLength = platform::DriveLength(name, PathStyle::Windows);
    // The drive is kept whole, even in "/:": the folder part is read after it.
    const std::int32_t folderLength =
        platform::FolderPartLength(name, PathStyle::Windows, leadBytes);
    const char* const fileName = name + folderLength;

    const Span folder = Cut({name + driveLength, folderLength - driveLength}, leadBytes);
    const Span base = Cut(
        {fileName, static_cast<std::int32_t>(BaseEnd(fileName, leadBytes) - fileName)}, leadBytes);

    BackupPath backup;
    char* out = Append(backup.text, {name, driveLength});
    out = Append(out, folder);
    *out = '\0';
    // Only a folder part that lost its end in the cut lacks a separator:
    // its folder part then ends before it does.
    if (folder.length > 0 &&
        platform::FolderPartLength(backup.text, PathStyle::Windows, leadBytes) < out - backup.text)
        *out++ = '\\';
    out = Append(out, base);
    std::memcpy(out, ".BAK", 5);
    return backup;
}
