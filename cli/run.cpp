#include "cli/run.h"

#include "cli/file_finder.h"
#include "cli/found_names.h"
#include "cli/usage.h"
#include "convert/convert_file.h"
#include "convert/standard_streams.h"
#include "platform/platform.h"

#include <cstring>

namespace {

// A pattern's directory part and a found name are each shorter than a name
// field, so together they always fit.
constexpr std::size_t kFoundPathSize = 2 * platform::kNameFieldSize;

} // namespace

void ConvertListedNames(const NameList& names, const char* pattern) {
    char path[kFoundPathSize];
    const auto directoryLength =
        static_cast<std::size_t>(platform::PatternDirectoryLength(pattern));
    if (directoryLength >= platform::kNameFieldSize)
        return;
    std::memcpy(path, pattern, directoryLength);

    const std::int32_t count = names.count;
    for (std::int32_t index = 0; index < count; ++index) {
        const auto* name = static_cast<const char*>(names.GetAt(index));
        const void* end = std::memchr(name, '\0', platform::kNameFieldSize);
        const std::size_t nameLength =
            end ? static_cast<std::size_t>(static_cast<const char*>(end) - name) : 0;
        std::memcpy(path + directoryLength, name, nameLength);
        path[directoryLength + nameLength] = '\0';
        ConvertFile(path);
    }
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
    CollectFoundNames(finder, fileNames);
    ConvertListedNames(fileNames, finder.pattern);
    return 0;
}
