// The copies of old bytes that runs which were stopped left in the folder
// of a run: each stands beside the file it was the copy of, and holds that
// file's old bytes while the file may be half written over.
//
// They are found by one search of the folder when the run starts, so a
// folder without any costs the run nothing more; a copy that a run still
// at work holds is passed over when a file is checked against it.
#pragma once

#include "containers/pointer_array.h"
#include "convert/conversion_paths.h"
#include "platform/platform.h"

class LeftCopies {
public:
    // Searches the folder part `folder` (as typed in the pattern).
    LeftCopies(platform::System& system, const char* folder);
    LeftCopies(const LeftCopies&) = delete;
    LeftCopies& operator=(const LeftCopies&) = delete;

    // Whether the search could not hold every copy's name: every copy name
    // of a file is then looked at.
    bool Unknown() const { return unknown_; }
    bool Empty() const { return !unknown_ && names_.count == 0; }
    // The bare names found, in no order.
    std::int32_t Count() const { return names_.count; }
    const char* NameAt(std::int32_t index) const {
        return static_cast<const char*>(names_.GetAt(index));
    }

private:
    PointerArray names_;
    bool unknown_ = false;
};

// Gives the file of `paths` back its old bytes where a copy left beside it
// shows that a stopped run had begun to write it over: the file holds, in
// every 4 KiB block, the copy's conversion's bytes there up to some place
// and the copy's bytes from there on (either may fill the block), and it
// is as long as the copy or more, or exactly as long as the conversion.
// The copy is then removed. A copy of another
// file of the same stem ("report.c" beside "report.txt") is left alone.
// Not ok when the file could not be given back whole.
platform::Status GiveBackFromLeftCopies(platform::System& system, const LeftCopies& copies,
                                        const platform::FileToConvert& file,
                                        const ConversionPaths& paths);
