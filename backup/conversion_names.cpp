/*
 * Pairs a file's name with the backup name derived from it, then judges from the text and link
 * count alone whether both could be one file. NamesOf must run first: the others read what it
 * fills in.
 */
#include "backup/conversion_names.h"

#include <cstring>

ConversionNames NamesOf(const char* name, const platform::LeadBytes& leadBytes) {
    ConversionNames names{};
    std::strcpy(names.file, name);
    std::strcpy(names.backup, BackupNameOf(name, leadBytes).text);
    // Only the address is kept, so the caller's lead bytes must outlive the names.
    names.leadBytes = &leadBytes;
    return names;
}

void JournalNameAt(const ConversionNames& names, int attempt, char (&into)[kJournalNameSize]) {
    JournalNameOf(names.file, attempt, *names.leadBytes, into);
}

namespace {

// The length of `name` without its trailing dots and spaces.
std::size_t FoldedLength(const char* name) {
    std::size_t length = std::strlen(name);
    while (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' '))
        --length;
    return length;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool OutsideAscii(const char* name) {
    for (; *name != '\0'; ++name)
        if (static_cast<unsigned char>(*name) >= 0x80)
            return true;
    return false;
}

} // namespace

bool BackupMayBeTheFile(const ConversionNames& names, std::uint32_t links) {
    if (links != 1 || OutsideAscii(names.file) || OutsideAscii(names.backup) ||
        std::strchr(names.backup, '~') != nullptr)
        return true;
    // Equal folded lengths let one bound serve both names below: notes.txt and notes.BAK both give
    // 9, then differ at t against b.
    const std::size_t length = FoldedLength(names.file);
    if (length != FoldedLength(names.backup))
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (LowerAscii(names.file[i]) != LowerAscii(names.backup[i]))
            return false;
    return true;
}
