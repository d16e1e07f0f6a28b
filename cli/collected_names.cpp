/*
 * Each collector gives ListFoundNames a step to call and the finder's findData, which holds the
 * entry that step has just found; the second collector's step also sorts out journals on the way.
 */
#include "cli/collected_names.h"

#include "backup/journal_name.h"
#include "containers/found_names.h"

bool AddFoundName(const platform::FindData& findData, NameList& names) {
    return AddCopy(names, findData.fileName, platform::kNameFieldSize) != CopyAdded::Lost;
}

bool CollectFoundNames(FileFinder& finder, NameList& names) {
    return ListFoundNames([&finder] { return finder.Next(); }, finder.findData, AnyName,
                          NameCopy::WholeField, names);
}

bool CollectFoundNames(FileFinder& finder, NameList& names, FoundJournals& copies) {
    platform::SearchStep last = platform::SearchStep::End;
    const auto next = [&finder, &copies, &last] {
        for (;;) {
            // Kept outside the lambda because the bool from ListFoundNames can't tell why the
            // search stopped.
            last = finder.Next();
            if (last != platform::SearchStep::Found)
                return last;
            const platform::FindData& found = finder.findData;
            // The two bits are tested apart, as one entry may carry both: a journal that also fits
            // the pattern is taken here, then skipped below.
            if (found.matched & platform::kMatchesAlso)
                copies.Take(found);
            // A journal's name is never converted, so never listed.
            if ((found.matched & platform::kMatchesName) && !IsJournalName(found.fileName))
                return last;
        }
    };
    const bool listed = ListFoundNames(next, finder.findData, AnyName, NameCopy::WholeField, names);
    // A name lost only from `names` makes `listed` false but isn't reported to `copies`.
    copies.EndListing(last == platform::SearchStep::OutOfMemory);
    return listed;
}
