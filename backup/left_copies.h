// The copies of old bytes that runs which were stopped left in the folder
// of a run: each stands beside the file it was the copy of, and holds that
// file's old bytes while the file may be half written over.
//
// They are found by one search of the folder when the run starts, so a
// folder without any costs the run nothing more. A journal named after the
// cut of a long name that another name of the folder shares is obeyed by
// neither: no run can tell whose it is. A copy is a file's
// journal only when it is named after the file (under any of the file's
// names), and is used only when no one gained by planting it (see
// System::OpenLeftCopy); any other copy is passed over as if it were not
// there: not read, not removed. Once the run holds the file's lock, no run
// at work can be writing the file, so a journal of it is no running run's,
// whatever locks others hold on the journal.
#pragma once

#include "backup/conversion_paths.h"
#include "containers/pointer_array.h"
#include "platform/platform.h"
#include "text/conversion_buffers.h"

class LeftCopies {
public:
    // Searches the held `folder`.
    LeftCopies(platform::System& system, platform::Folder folder);
    LeftCopies(const LeftCopies&) = delete;
    LeftCopies& operator=(const LeftCopies&) = delete;

    // Whether the search could not hold every copy's name: every copy name
    // of a file is then looked at.
    bool Incomplete() const { return incomplete_; }
    bool Empty() const { return !incomplete_ && names_.count == 0; }
    // The bare names found, in no order.
    std::int32_t Count() const { return names_.count; }
    const char* NameAt(std::int32_t index) const {
        return static_cast<const char*>(names_.GetAt(index));
    }

private:
    PointerArray names_;
    bool incomplete_ = false;
};

// Gives the file of `paths` in `folder`, held with its lock, back its old
// bytes where a journal of it shows that a stopped run had begun to write
// it over: the file holds, in every 4 KiB block, the journal's conversion's
// bytes there up to some place and the journal's bytes from there on
// (either may fill the block), and it is as long as the journal or more
// but no longer than both the journal and its conversion, or exactly as
// long as the conversion. The journal is then removed. Its
// journals are those named after `paths.file` and, for a file with more
// than one name, those named after any other name that holds this very
// file. Not ok when the file could not be given back whole, or a journal
// that would be trusted cannot be read: the file is then left as it is.
// The journals are read through `buffers`.
platform::Status GiveBackFromLeftCopies(platform::System& system, platform::Folder folder,
                                        const LeftCopies& copies,
                                        const platform::FileToConvert& file,
                                        const ConversionPaths& paths, ConversionBuffers& buffers);
