// A file's journal: the copy of its old bytes, from its making until it
// becomes the file's backup; the owner of a new file that either takes the
// backup's name, is left for the next run, or is discarded.
//
// While the file is written over, the journal stands under a journal name
// (the file's whole name, "~" and two digits: "notes.txt.~00"), so that a
// run that is killed leaves it where the next run finds it and gives the
// file back. It takes no lock of its own: the file's lock, held from before
// the journal is made until the file is closed, tells every other run that
// this one is at work on the file and its journal. It is made once,
// whatever names are taken, and only ever read through the handle that
// made it.
#pragma once

#include "backup/conversion_names.h"
#include "platform/platform.h"

#include <cstdint>

class Journal {
public:
    Journal() = default;
    ~Journal() { Discard(); }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Copies the bytes of the opened `file` (as many as its open found) into
    // a new file beside it and gives it a journal name. Neither is on stable
    // storage yet: see Flush. On failure nothing is left. The copy of an
    // empty file guards no bytes: it gets no journal name, and goes straight
    // to the backup's name.
    platform::Status Make(platform::System& system, platform::Folder folder,
                          const platform::FileToConvert& file, const ConversionNames& names);
    // Puts the copy's bytes, then its name, on stable storage.
    platform::Status Flush();
    // Puts the copy's bytes on stable storage; its name is on it only once
    // its folder is flushed too.
    platform::Status FlushBytes();
    // Whether the file may be written over only once Flush (or a flush of
    // its whole volume) has put the copy on stable storage.
    bool NeedsFlush() const { return !guardsNothing_; }

    // The journal names that the last Make found taken, by number.
    const JournalNumbers& TakenNames() const { return taken_; }

    // Whether the last Make failed for want of a handle for the new file.
    bool NoHandleLeft() const { return noHandleLeft_; }

    platform::File file() const { return file_; }

    // Gives the copy the backup's name, replacing what had it. On failure
    // the copy is still pending.
    platform::Status TakeBackupName();
    // Leaves the copy under its journal name, for the next run to give the
    // file back from: nothing else holds the file's old bytes.
    void Leave();
    // Removes the copy. Nothing is left of it.
    void Discard();
    // Closes the copy's handle, which ends its lock; it stays wherever it
    // was named.
    platform::Status Close();

private:
    // Names the copy with the first free journal name.
    platform::Status TakeJournalName();

    platform::System* system_ = nullptr;
    platform::Folder folder_ = platform::kNoFolder;
    const ConversionNames* names_ = nullptr;
    platform::File file_ = platform::kNoFile;
    char name_[kJournalNameSize] = {}; // empty while it has no name
    JournalNumbers taken_;
    bool noHandleLeft_ = false;
    bool guardsNothing_ = false;
};
