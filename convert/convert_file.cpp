// Backup, open, copy chunk by chunk, close; then say what failed.
#include "convert/convert_file.h"

#include "convert/backup_name.h"
#include "convert/conversion_reports.h"
#include "convert/opened_file.h"
#include "convert/rewrite.h"

void ConvertFile(const char* name) {
    platform::System& system = platform::Current();
    const BackupPath backup = BackupNameOf(name, platform::AnsiLeadBytes());

    if (platform::Status s = system.CopyFile(name, backup.text); !s) {
        // A file that is not there has nothing to back up: the user hears
        // that the input is missing, as for any file that cannot be read.
        Report(s.error == platform::Errc::NotFound ? kOpenInputFileError : kBackupFileError, s);
        return;
    }
    const platform::OpenResult openedBackup = system.OpenRead(backup.text);
    if (!openedBackup.status) {
        Report(kOpenInputFileError, openedBackup.status);
        return;
    }
    OpenedFile input(system, openedBackup);
    const platform::OpenResult openedFile = system.OpenWrite(name);
    if (!openedFile.status) {
        input.Close();
        Report(kOpenOutputFileError, openedFile.status);
        return;
    }
    OpenedFile output(system, openedFile);
    Rewrite(input, output);
}
