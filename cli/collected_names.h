// The first phase of a run: the names of the files that a search finds,
// collected in a name list. Folders are not listed; the list keeps its
// own order and refuses a name it already holds in another letter case.
#pragma once

#include "backup/found_journals.h"
#include "cli/file_finder.h"
#include "containers/pointer_array.h"

// Copies the entry's whole name field into a new name block and adds it to
// `names`; a block that the list refuses is given back at once. False when
// the name is lost for want of memory (for its block, or for room in the
// list); a name the list already holds is not lost.
bool AddFoundName(const platform::FindData& findData, NameList& names);

// Runs the finder to the end of its search and adds every entry that is not
// a folder. The search stays open until the finder is closed. False when
// a found name could not be listed, or the search itself had to leave names
// out, for want of memory: the names listed are still there.
bool CollectFoundNames(FileFinder& finder, NameList& names);

// The same over a search the finder makes for its pattern and for the
// copies stopped runs left (SearchIn with FoundJournals::kPattern), which
// reads the folder once for both: the entries that match the pattern go to
// `names` but for the journals' names, which go to `copies` whatever the
// pattern; it ends their listing.
bool CollectFoundNames(FileFinder& finder, NameList& names, FoundJournals& copies);
