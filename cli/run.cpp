#include "cli/run.h"

#include "cli/collected_names.h"
#include "cli/file_finder.h"
#include "cli/usage.h"
#include "platform/platform.h"
#include "reports/messages.h"
#include "run/conversion_run.h"

void CollectAndConvert(FileFinder& finder, NameList& names) {
    {
        // The folder is held before it is searched: the names collected and
        // the files converted are those of one folder.
        // One read of it lists both the names and the copies stopped runs
        // left there.
        ConversionRun run(finder.pattern);
        finder.SearchIn(run.HeldFolder(), FoundJournals::kPattern);
        if (!CollectFoundNames(finder, names, run.JournalsToList()))
            Report(kFileListError, {platform::Errc::NoMemory});
        const std::int32_t count = names.count;
        for (std::int32_t index = 0; index < count && !platform::InterruptRequested(); ++index)
            run.Convert(static_cast<const char*>(names.GetAt(index)));
    }
    platform::EndIfInterrupted();
}

int EolmendMain(std::int32_t argumentCount, char** arguments) {
    // The count includes the program's name, and testing it first keeps a missing arguments[1]
    // from being read.
    if (argumentCount != 2 || AsksForUsage(arguments[1])) {
        ShowUsage();
        return 0;
    }

    FileFinder finder;
    if (!finder.SetPattern(arguments[1])) {
        Report(kWildcardsTooLong);
        return 0;
    }
    CollectAndConvert(finder, fileNames);
    return 0;
}
