// Lock, back up, open, rewrite piece by piece, close; then say what failed.
#include "convert/convert_file.h"

#include "convert/conversion_paths.h"
#include "convert/conversion_reports.h"
#include "convert/opened_file.h"
#include "convert/rewrite.h"

#include <cstring>

namespace {

// The lock on the file being converted, held until the conversion ends.
class FileLock {
public:
    FileLock(platform::System& system, platform::File lock) : system_(system), lock_(lock) {}
    ~FileLock() { system_.ReleaseLock(lock_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    platform::System& system_;
    platform::File lock_;
};

// Attempts at a name for the new backup file before giving up: a name is
// taken only by a run at work on the same backup, one that was killed, or a
// user's file of that name, which is never touched.
constexpr int kTemporaryNameAttempts = 100;

// Copies the locked file to its backup. Where nothing has the backup's
// name the copy is made there as a new file; else it is made as a new file
// beside it that then takes the backup's name, replacing what had it.
platform::Status MakeBackup(platform::System& system, platform::File source,
                            const ConversionPaths& paths, platform::NameHolds atBackup) {
    if (atBackup == platform::NameHolds::Nothing) {
        const platform::Status made = system.CopyToNewFile(source, paths.file, paths.backup);
        // Another run may have made one meanwhile; it is replaced as any is.
        if (made.error != platform::Errc::Exists)
            return made;
    }
    char temporary[kConversionPathSize];
    platform::Status copied{platform::Errc::Exists};
    for (int attempt = 0;
         attempt < kTemporaryNameAttempts && copied.error == platform::Errc::Exists; ++attempt) {
        TemporaryBackupPath(paths, attempt, temporary);
        copied = system.CopyToNewFile(source, paths.file, temporary);
    }
    if (!copied)
        return copied;
    const platform::Status renamed = system.Rename(temporary, paths.backup);
    if (!renamed)
        system.Remove(temporary);
    return renamed;
}

} // namespace

void ConvertFile(const char* directory, const char* name, KeptBackups& kept) {
    platform::System& system = platform::Current();
    const ConversionPaths paths = PathsOf(directory, name, platform::AnsiLeadBytes());
    if (!paths.fits) {
        // As the system answers a name longer than it takes.
        Report(kBackupFileError, {platform::Errc::NotFound});
        return;
    }

    const platform::OpenResult locked = system.OpenLocked(paths.file);
    if (!locked.status) {
        // Only a file that is not there is told as missing input; any other
        // failure to open it keeps its backup from being made.
        Report(locked.status.error == platform::Errc::NotFound ? kOpenInputFileError
                                                               : kBackupFileError,
               locked.status);
        return;
    }
    const FileLock lock(system, locked.file);

    // A backup that already holds the only whole copy of another file, or
    // that is this very file, must not be replaced.
    const platform::NameHolds atBackup = std::strcmp(paths.file, paths.backup) == 0
                                             ? platform::NameHolds::TheFile
                                             : system.WhatNameHolds(paths.backup, paths.file);
    if (atBackup == platform::NameHolds::TheFile ||
        (atBackup != platform::NameHolds::Nothing && kept.Holds(paths.backup, system))) {
        Report(kBackupFileError, {platform::Errc::AccessDenied});
        return;
    }
    if (platform::Status s = MakeBackup(system, locked.file, paths, atBackup); !s) {
        Report(kBackupFileError, s);
        return;
    }

    const platform::OpenResult openedBackup = system.OpenRead(paths.backup);
    if (!openedBackup.status) {
        Report(kOpenInputFileError, openedBackup.status);
        return;
    }
    OpenedFile input(system, openedBackup);
    const platform::OpenResult openedFile = system.OpenWrite(paths.file);
    if (!openedFile.status) {
        input.Close();
        Report(kOpenOutputFileError, openedFile.status);
        return;
    }
    OpenedFile output(system, openedFile);
    if (!Rewrite(input, output))
        kept.Keep(paths.backup);
}

void ConvertFile(const char* path) {
    const FolderPart folder = FolderPartOf(path);
    if (!folder.fits) {
        Report(kBackupFileError, {platform::Errc::NotFound});
        return;
    }
    KeptBackups kept;
    ConvertFile(folder.text, path + std::strlen(folder.text), kept);
}
