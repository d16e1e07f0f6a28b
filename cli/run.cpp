#include "cli/run.h"

#include "cli/file_finder.h"
#include "cli/found_names.h"
#include "cli/usage.h"
#include "convert/conversion_paths.h"
#include "convert/conversion_run.h"
#include "convert/error_report.h"
#include "convert/error_texts.h"
#include "convert/standard_streams.h"
#include "platform/platform.h"

void ConvertListedNames(const NameList& names, const char* pattern) {
    const FolderPart folder = FolderPartOf(pattern);
    if (!folder.fits)
        return; // no pattern of the program is that long
    {
        ConversionRun run(folder.text);
        const std::int32_t count = names.count;
        for (std::int32_t index = 0; index < count && !platform::InterruptRequested(); ++index)
            run.Convert(static_cast<const char*>(names.GetAt(index)));
    }
    platform::EndIfInterrupted();
}

void CollectAndConvert(FileFinder& finder, NameList& names) {
    if (!CollectFoundNames(finder, names))
        ReportError("\a\nFile List Error !\n",
                    ErrorText(platform::Errc::NoMemory, FailedCall::Other));
    ConvertListedNames(names, finder.pattern);
}

int EolmendMain(std::int32_t argumentCount, char** arguments) {
    if (argumentCount != 2 || AsksForUsage(arguments[1])) {
        ShowUsage();
        return 0;
    }

    FileFinder finder;
    if (!finder.SetPattern(arguments[1])) {
        WriteStandardError("\a\nWildcards Too Long !\n");
        return 0;
    }
    if (!CollectFoundNames(finder, fileNames))
        ReportError("\a\nFile List Error !\n",
                    ErrorText(platform::Errc::NoMemory, FailedCall::Other));
    ConvertListedNames(fileNames, finder.pattern);
    return 0;
}
