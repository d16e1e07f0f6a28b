// The run's one name list. As a static object it is built before main and
// destroyed at normal exit, which returns every name block it still holds.
#include "containers/pointer_array.h"

NameList fileNames(kFileNamesCapacity, kFileNamesGrowth, 1, 1);
