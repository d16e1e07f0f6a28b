#include "convert/conversion_paths.h"

#include <cstdio>
#include <cstring>

namespace {

// Puts the `length` bytes of `part` at `at` in `into` if they fit before
// the NUL that must follow; gives where the next part goes, or -1.
std::int32_t Put(char* into, std::int32_t at, const char* part, std::size_t length) {
    if (at < 0 || length >= static_cast<std::size_t>(kConversionPathSize - at))
        return -1;
    std::memcpy(into + at, part, length);
    into[at + static_cast<std::int32_t>(length)] = '\0';
    return at + static_cast<std::int32_t>(length);
}

} // namespace

ConversionPaths PathsOf(const char* directory, const char* name,
                        const platform::LeadBytes& leadBytes) {
    ConversionPaths paths{};
    const std::size_t directoryLength = std::strlen(directory);
    const BackupPath backupName = BackupNameOf(name, leadBytes);
    const std::int32_t fileEnd =
        Put(paths.file, Put(paths.file, 0, directory, directoryLength), name, std::strlen(name));
    const std::int32_t backupEnd =
        Put(paths.backup, Put(paths.backup, 0, directory, directoryLength), backupName.text,
            std::strlen(backupName.text));
    paths.fits = fileEnd >= 0 && backupEnd >= 0;
    if (!paths.fits) {
        paths.file[0] = '\0';
        paths.backup[0] = '\0';
        return paths;
    }
    paths.directoryLength = static_cast<std::int32_t>(directoryLength);
    return paths;
}

bool TemporaryBackupPath(const ConversionPaths& paths, std::uint32_t process, int attempt,
                         char* into, std::int32_t size) {
    const int written = std::snprintf(into, static_cast<std::size_t>(size),
                                      "%.*seolmend-backup-%lu-%d.tmp", paths.directoryLength,
                                      paths.file, static_cast<unsigned long>(process), attempt);
    return written > 0 && written < size;
}
