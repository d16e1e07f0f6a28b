// The first phase of a run: the names of the files that a search finds,
// collected in a name list. Directories are not listed; the list keeps its
// own order and refuses a name it already holds in another letter case.
#pragma once

#include "cli/file_finder.h"
#include "containers/pointer_array.h"

// Copies the entry's whole name field into a new name block and adds it to
// `names`. A block that cannot be had, or that the list refuses, drops the
// name without a word; a refused block is given back at once.
void AddFoundName(const platform::FindData& findData, NameList& names);

// Runs the finder to the end of its search and adds every entry that is not
// a directory. The search stays open until the finder is closed.
void CollectFoundNames(FileFinder& finder, NameList& names);
