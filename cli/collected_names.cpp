#include "cli/collected_names.h"

#include "containers/found_names.h"

bool AddFoundName(const platform::FindData& findData, NameList& names) {
    return AddCopy(names, findData.fileName, platform::kNameFieldSize) != Copied::Lost;
}

bool CollectFoundNames(FileFinder& finder, NameList& names) {
    return ListFoundNames([&finder] { return finder.Next(); }, finder.findData, AnyName,
                          NameCopy::WholeField, names);
}
