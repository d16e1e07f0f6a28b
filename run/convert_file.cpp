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
    // A run of one name: the path the program's runs take.
    ConversionRun run(path);
    run.Convert(path + run.FolderLength());
    run.Finish();
}
