// The copies of old bytes that runs which were stopped left in the folder
// of a run: each stands beside the file it was the copy of, and holds that
// file's old bytes while the file may be half written over.
//
// They are listed once, as the run reads its folder for its names (the
// one read serves both, cli/found_names.h), so a folder without any costs
// the run nothing more. A journal named after the cut of a long name that
// another name of the folder shares is obeyed by neither: no run can tell
// whose it is. A copy is a file's journal only when it is named after the
// file (under any of the file's names), and is used only when no one gained
// by planting it (see System::OpenJournal); any other copy is passed over
// as if it were not there: not read, not removed. Once the run holds the
// file's lock, no run at work can be writing the file, so a journal of it
// is no running run's, whatever locks others hold on the journal.
//
// The names listed are kept in an open-addressing table by their stem (the
// journal name without ".~NN", which is the name of the file it belongs to
// or that name's cut): finding a file's journals is one look-up, and a
// name that is no journal of any file of the run costs its reading, about
// 20 bytes and one slot of the table, and nothing more: 50,000 of them
// beside 1,000 small files add 0.04 s to the run's 0.14 s (bench/README.md,
// case 9). A file with more than one name is the exception: every name
// listed is read back to its owner's name and that name looked up, as the
// owner may be any name of the folder, matched by the run's pattern or
// not, a look-up a name listed for each such file.
//
// A journal that another run made after the listing, and left when it was
// stopped, is not in it. Such a run held the file's lock while it made the
// journal, so it made it before this run took the lock, and at the first
// free journal name: where this run names its copy, it finds that name
// taken. A name taken that the listing does not hold is such a journal, and
// the file is checked against it, and copied again, before anything is
// written to it (FileConversion::Begin). That costs nothing where no
// journal is there. (A journal made since under another name of a file
// with several is not seen so; that file is converted from the bytes it
// holds.)
#pragma once

#include "backup/conversion_names.h"
#include "platform/platform.h"
#include "text/conversion_buffers.h"

#include <cstddef>

class FoundJournals {
public:
    // None listed yet: see ListBySearch.
    FoundJournals() = default;
    // Lists those of the held `folder` by a search of its own.
    FoundJournals(platform::System& system, platform::Folder folder);
    ~FoundJournals();
    FoundJournals(const FoundJournals&) = delete;
    FoundJournals& operator=(const FoundJournals&) = delete;

    // Lists those of the held `folder` by a search of its own. A search
    // made elsewhere fills the list instead by handing over the names it
    // finds (Take), then saying how it ended (EndListing).
    void ListBySearch(platform::System& system, platform::Folder folder);
    // Whether a listing was ended.
    bool Listed() const { return listed_; }
    // What a search for them matches: every name that may be a journal's.
    static constexpr const char* kPattern = "*.~??";
    // Lists the entry a search found where it is a file named like a
    // journal.
    void Take(const platform::FindData& found);
    // Ends the listing, the search having left names out (for want of
    // memory) or not, and makes its table.
    void EndListing(bool leftOut);

    // Whether the search could not hold every copy's name: every journal name
    // of a file is then looked at.
    bool Incomplete() const { return incomplete_; }
    bool Empty() const { return !incomplete_ && count_ == 0; }
    // The bare names found, in no order.
    std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
    const char* NameAt(std::int32_t index) const {
        return names_ + starts_[static_cast<std::size_t>(index)];
    }

    // Which journal numbers (00-99) are listed under the `length` bytes of
    // `stem`: every one where the list is incomplete.
    using Numbers = JournalNumbers;
    Numbers NumbersOf(const char* stem, std::size_t length) const;
    // Those of the journal names of `names`.
    Numbers NumbersOf(const ConversionNames& names) const;

private:
    void MakeTable();

    char* names_ = nullptr; // each name and its NUL, one after another
    std::size_t namesUsed_ = 0;
    std::size_t namesCapacity_ = 0;
    std::size_t* starts_ = nullptr; // where each name begins
    std::size_t count_ = 0;
    std::size_t startsCapacity_ = 0;
    // The table: a power of two of slots, each the index of a name plus
    // one, 0 where empty.
    std::uint32_t* slots_ = nullptr;
    std::size_t slotCount_ = 0;
    bool incomplete_ = false;
    bool listed_ = false;
};

// Gives the file of `names` in `folder`, held with its lock, back its old
// bytes where a journal of it shows that a stopped run had begun to write
// it over: the file holds, in every 4 KiB block, the journal's conversion's
// bytes there up to some place and the journal's bytes from there on
// (either may fill the block), and it is as long as the journal or more
// but no longer than both the journal and its conversion, or exactly as
// long as the conversion. The journal is then removed. Its
// journals are those named after `names.file` and, for a file with more
// than one name, those named after any other name that holds this very
// file. Not ok when the file could not be given back whole, or a journal
// that would be trusted cannot be read: the file is then left as it is.
// The journals are read through `buffers`. Besides those listed, the
// journal names of `also` are looked at: names found taken since. `found`
// tells whether a journal of it stood there: the file may then have been
// given back other bytes.
platform::Status GiveBackFromJournals(platform::System& system, platform::Folder folder,
                                      const FoundJournals& copies,
                                      const platform::FileToConvert& file,
                                      const ConversionNames& names, FoundJournals::Numbers also,
                                      ConversionBuffers& buffers, bool& found);
