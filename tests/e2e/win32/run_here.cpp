#include "tests/e2e/win32/run_here.h"

#include "cli/file_finder.h"
#include "cli/run.h"
#include "containers/pointer_array.h"
#include "tests/support/capture_system.h"
#include "tests/support/fault_system.h"

namespace e2e {

std::string RunHere(const char* pattern, platform::System& files) {
    testing_support::CaptureSystem capture(files);
    testing_support::ScopedSystem installed(capture);
    // A list of its own, so that every run starts from none.
    NameList names(kFileNamesCapacity, kFileNamesGrowth, 1, 1,
                   platform::NamesAreCaseSensitive() ? 1 : 0);
    FileFinder finder;
    if (finder.SetPattern(pattern))
        CollectAndConvert(finder, names);
    return capture.error();
}

} // namespace e2e
