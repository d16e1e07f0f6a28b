#include "run/convert_file.h"

#include "platform/path_rules.h"
#include "run/conversion_run.h"

#include <cstring>

void ConvertFile(const char* path) {
    // As the system answers a name longer than it takes; no run ever
    // hands over one.
    if (std::strlen(path) >= platform::kNameFieldSize) {
        Report(kBackupFileError, {platform::Errc::NotFound});
        return;
    }
    const platform::FolderPart folder = platform::FolderPartOf(path);
    ConversionRun run(folder.text);
    run.Convert(path + folder.length);
    run.Finish();
}
