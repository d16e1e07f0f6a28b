// The run's one name list. As a static object it is built before main and
// destroyed at normal exit, which returns every name block it still holds.
// It tells names apart by letter case where the system does.
#include "containers/pointer_array.h"
#include "platform/platform.h"

NameList fileNames(kFileNamesCapacity, kFileNamesGrowth, 1, 1,
                   platform::NamesAreCaseSensitive() ? 1 : 0);
