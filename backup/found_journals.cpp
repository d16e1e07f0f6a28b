// A file is checked against a copy in one pass over three streams at once:
// the file, the copy, and the copy's conversion, each at the same offset,
// compared a block at a time, as writeback may have left any mix of old and
// new blocks. Within a block the new bytes may stop anywhere: a rewrite's
// writes end where its pieces do, not where the blocks do.
#include "backup/found_journals.h"

#include "backup/give_back.h"
#include "backup/journal_trust.h"
#include "base/alloc_block.h"
#include "base/name_hash.h"
#include "text/text_translation.h"

#include <algorithm>
#include <cstring>

namespace {

// The unit of the file system's writes: a half-written file holds whole
// blocks of old or of new bytes.
constexpr std::int32_t kBlock = 4096;

// How a file stands to a copy of it. Same: the file holds the copy's bytes
// and no more, as a run stopped before its rewrite leaves it. HalfWritten:
// a rewrite from the copy began and may have ended. Unfinished: the copy
// is the start of the file and no more, as a run that was stopped while it
// made the copy under a journal name leaves it (where the system cannot
// make a file without a name); no rewrite from it ever began.
enum class Relation : std::uint8_t { Same, HalfWritten, Unfinished, Unrelated, Failed };

// A copy's conversion as a stream, read at rising offsets.
class ConvertedCopy {
public:
    // The copy holds `copySize` bytes: with its first two they choose the
    // rule its file was converted by.
    ConvertedCopy(platform::System& system, platform::File copy, std::int64_t copySize,
                  ConversionBuffers& buffers)
        : system_(system), copy_(copy), buffers_(buffers), translation_(copySize) {}

    // Gives up to `want` bytes of the conversion from where the last call
    // ended into `into`; fewer only at its end. Not ok when a read failed.
    platform::Status Next(char* into, std::int32_t want, std::int32_t& got) {
        got = 0;
        while (got < want) {
            if (used_ == size_) {
                if (translation_.Ended() || atEnd_)
                    break;
                const platform::ReadResult r =
                    system_.ReadAt(copy_, buffers_.piece, kPieceSize, read_);
                if (!r.status)
                    return r.status;
                if (r.bytes == 0) {
                    atEnd_ = true;
                    break;
                }
                read_ += r.bytes;
                size_ = translation_.Translate(buffers_.piece, static_cast<std::size_t>(r.bytes),
                                               buffers_.translated);
                used_ = 0;
                continue;
            }
            const std::size_t take =
                std::min<std::size_t>(size_ - used_, static_cast<std::size_t>(want - got));
            std::memcpy(into + got, buffers_.translated + used_, take);
            used_ += take;
            got += static_cast<std::int32_t>(take);
        }
        return {};
    }

private:
    platform::System& system_;
    platform::File copy_;
    ConversionBuffers& buffers_; // piece and translated
    TextTranslation translation_;
    std::int64_t read_ = 0;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    bool atEnd_ = false;
};

// What the blocks of a file read so far show of a rewrite.
struct RewriteSigns {
    // A byte of the conversion that is not the copy's: a rewrite began.
    bool newBytes = false;
    // NUL below the old length where the copy holds other bytes.
    bool lostBlocks = false;
};

// Whether the `n` bytes of a block of the file are the conversion's up to
// some place and from there on the copy's (either may be all of it), or
// NUL; the copy and the conversion hold `copyBytes` and `convertedBytes`
// there. Adds to `signs` what the block shows.
bool NewThenOld(const char* file, std::size_t n, const char* copy, std::size_t copyBytes,
                const char* converted, std::size_t convertedBytes, RewriteSigns& signs) {
    std::size_t newUpTo = 0;
    const std::size_t newLimit = std::min(n, convertedBytes);
    while (newUpTo < newLimit && file[newUpTo] == converted[newUpTo]) {
        signs.newBytes =
            signs.newBytes || newUpTo >= copyBytes || converted[newUpTo] != copy[newUpTo];
        ++newUpTo;
    }
    for (std::size_t i = newUpTo; i < n; ++i) {
        if (i < copyBytes && file[i] == copy[i])
            continue;
        if (file[i] != '\0')
            return false;
        signs.lostBlocks = signs.lostBlocks || i < copyBytes;
    }
    return true;
}

// Whether `file` is what a rewrite from `copy` leaves when stopped at any
// point: every block of it the conversion's and then the copy's.
Relation RelationOf(platform::System& system, platform::File file, platform::File copy,
                    ConversionBuffers& buffers) {
    std::int64_t copySize = 0;
    if (!system.SizeOf(copy, copySize))
        return Relation::Failed;
    ConvertedCopy converted(system, copy, copySize, buffers);
    char* const fileBlock = buffers.file;
    char* const convertedBlock = buffers.file + kBlock;
    char* const copyBlock = buffers.file + 2 * kBlock;
    // Whether the copy so far is the file's start, and where it ended
    // with the file going on past it.
    bool copyIsStart = true;
    bool unfinished = false;
    // Whether the file so far is the copy byte for byte.
    bool same = true;
    RewriteSigns signs;
    for (std::int64_t at = 0;; at += kBlock) {
        const platform::ReadResult inFile = system.ReadAt(file, fileBlock, kBlock, at);
        const platform::ReadResult inCopy = system.ReadAt(copy, copyBlock, kBlock, at);
        std::int32_t convertedBytes = 0;
        const platform::Status c = converted.Next(convertedBlock, kBlock, convertedBytes);
        if (!inFile.status || !inCopy.status || !c)
            return Relation::Failed;
        if (copyIsStart && !unfinished) {
            copyIsStart =
                inCopy.bytes <= inFile.bytes &&
                std::memcmp(fileBlock, copyBlock, static_cast<std::size_t>(inCopy.bytes)) == 0;
            unfinished = copyIsStart && inCopy.bytes < inFile.bytes && inCopy.bytes < kBlock;
        }
        same = same && inFile.bytes == inCopy.bytes &&
               std::memcmp(fileBlock, copyBlock, static_cast<std::size_t>(inFile.bytes)) == 0;
        const Relation otherwise = unfinished ? Relation::Unfinished : Relation::Unrelated;
        if (!NewThenOld(fileBlock, static_cast<std::size_t>(inFile.bytes), copyBlock,
                        static_cast<std::size_t>(inCopy.bytes), convertedBlock,
                        static_cast<std::size_t>(convertedBytes), signs))
            return otherwise;
        if (inFile.bytes == kBlock)
            continue;
        if (same)
            return Relation::Same;
        // The rewrite sets the length only at its end: before that the
        // file is at least as long as it was, after it exactly as long as
        // its conversion. It never makes the file longer than both the copy
        // and its conversion: a file that is longer, and starts with the
        // copy, is one whose copy was cut short. Its rest may be NUL bytes
        // of its own, which a giving back from the copy would cut away.
        const bool noLongerThanARewriteLeaves =
            inFile.bytes <= inCopy.bytes || inFile.bytes <= convertedBytes;
        const bool atLeastOld = inCopy.bytes <= inFile.bytes && noLongerThanARewriteLeaves;
        const bool asLongAsConverted = convertedBytes == inFile.bytes &&
                                       converted.Next(convertedBlock, 1, convertedBytes) &&
                                       convertedBytes == 0;
        // A power cut leaves NUL where a block's bytes never reached the
        // disk: past the old length, whose new length did, and below it in
        // blocks that a file written just before the run had not yet put
        // on disk, when its rewrite had begun. A file of NUL alone is no
        // rewrite of any copy.
        const bool nulExplained = !signs.lostBlocks || signs.newBytes;
        return (atLeastOld || asLongAsConverted) && nulExplained ? Relation::HalfWritten
                                                                 : otherwise;
    }
}

// Whether a name of `folder` other than the bare `name` leads to the same
// journal names, cut from the same first bytes with the same hash: then no
// run can tell whose those journals are. Asked only where such a journal
// stands, by a search of the names that begin as `name` does (a `*` or
// `?` among those bytes only widens it); a search that cannot be made
// whole is taken to have found one.
bool CutShared(platform::System& system, platform::Folder folder, const char* name,
               const platform::LeadBytes& leadBytes) {
    char journal[kJournalNameSize];
    JournalNameOf(name, 0, leadBytes, journal);
    char pattern[kJournalNameSize];
    // The journal name ends in "~", eight hexadecimal digits and ".~00".
    const std::size_t cut = std::strlen(journal) - 13;
    std::memcpy(pattern, journal, cut);
    std::strcpy(pattern + cut, "*");
    platform::FindData found;
    platform::SearchStart start = system.FindFirstIn(folder, pattern, &found);
    platform::SearchStep step = start.step;
    bool shared = step == platform::SearchStep::OutOfMemory;
    char itsJournal[kJournalNameSize];
    for (; !shared && step == platform::SearchStep::Found;
         step = system.FindNext(start.search, &found)) {
        if (std::strcmp(found.fileName, name) == 0 || !JournalNameIsCut(found.fileName))
            continue;
        JournalNameOf(found.fileName, 0, leadBytes, itsJournal);
        shared = std::strcmp(itsJournal, journal) == 0;
    }
    shared = shared || step == platform::SearchStep::OutOfMemory;
    if (platform::IsOpenSearch(start.search))
        system.FindClose(start.search);
    return shared;
}

// Whether another name shares the file's cut journal names: asked once,
// where one of them stands.
class CutSharing {
public:
    CutSharing(platform::System& system, platform::Folder folder, const ConversionNames& names)
        : system_(system), folder_(folder), names_(names) {}
    bool Shared() {
        if (state_ == State::Unasked)
            state_ = JournalNameIsCut(names_.file) &&
                             CutShared(system_, folder_, names_.file, *names_.leadBytes)
                         ? State::Shared
                         : State::Alone;
        return state_ == State::Shared;
    }

private:
    platform::System& system_;
    const platform::Folder folder_;
    const ConversionNames& names_;
    enum class State : std::uint8_t { Unasked, Shared, Alone } state_ = State::Unasked;
};

// Checks the file against the one journal `name`, and gives the file back
// from it where it may obey it and the file is half written over. A file
// that is half written over against a journal it may not obey, or that
// cannot be told against it, is left as it is: not ok. The journal is
// removed only where it is obeyed. Whether another name of the folder
// shares the journal's name is asked of `sharing` once one stands there
// (none: no other can); `found` is set where one does.
platform::Status CheckAgainst(platform::System& system, platform::Folder folder,
                              const platform::FileToConvert& file, const char* name,
                              CutSharing* sharing, ConversionBuffers& buffers, bool& found) {
    const platform::Journal journal = system.OpenJournal(folder, name, file);
    if (journal.status.error == platform::Errc::NotFound)
        return {}; // no journal there, or gone meanwhile
    found = true;
    if (!journal.status)
        return journal.status;
    const bool obeyed = !(sharing && sharing->Shared()) && MayObey(journal, file.access);
    platform::Status status;
    const Relation relation = RelationOf(system, file.file, journal.file, buffers);
    switch (relation) {
    case Relation::Unrelated:
        break;
    case Relation::Unfinished:
        // Nothing but the file itself depends on it.
        if (obeyed)
            status = system.Remove(folder, name);
        break;
    case Relation::Failed:
        status = {platform::Errc::Other};
        break;
    case Relation::Same:
    case Relation::HalfWritten: {
        // A file that holds its old bytes whole loses nothing by its
        // conversion, whoever's the journal is.
        if (!obeyed && relation == Relation::Same)
            break;
        if (!obeyed) {
            // Its old bytes are in a journal that is not this file owner's
            // to take: converting the file now would lose them.
            status = {platform::Errc::AccessDenied};
            break;
        }
        // The journal's own length is the file's old length.
        std::int64_t oldSize = 0;
        status = system.SizeOf(journal.file, oldSize);
        if (status)
            status = GiveBack(system, journal.file, file.file, oldSize, 0, oldSize, false, buffers);
        // The file holds its old bytes on disk before their copy goes.
        if (status)
            status = system.Remove(folder, name);
        break;
    }
    }
    system.Close(journal.file);
    return status;
}

std::size_t StemLength(const char* journal) {
    return std::strlen(journal) - 4; // ".~NN"
}

int NumberOf(const char* journal) {
    const char* const end = journal + std::strlen(journal);
    return (end[-2] - '0') * 10 + (end[-1] - '0');
}

std::uint32_t StemHash(const char* journal) {
    return NameHash(journal, StemLength(journal));
}

} // namespace

FoundJournals::FoundJournals(platform::System& system, platform::Folder folder) {
    ListBySearch(system, folder);
}

FoundJournals::~FoundJournals() {
    FreeBlock(names_);
    FreeBlock(starts_);
    FreeBlock(slots_);
}

void FoundJournals::ListBySearch(platform::System& system, platform::Folder folder) {
    platform::FindData found;
    platform::SearchStart start = system.FindFirstIn(folder, kPattern, &found);
    platform::SearchStep step = start.step;
    for (; step == platform::SearchStep::Found; step = system.FindNext(start.search, &found))
        Take(found);
    if (platform::IsOpenSearch(start.search))
        system.FindClose(start.search);
    EndListing(step == platform::SearchStep::OutOfMemory);
}

void FoundJournals::Take(const platform::FindData& found) {
    if ((found.attributes & platform::kAttributeDirectory) || !IsJournalName(found.fileName))
        return;
    const std::size_t size = std::strlen(found.fileName) + 1;
    if (count_ >= 0x7FFFFFFF || !GrowBlock(names_, namesCapacity_, namesUsed_ + size) ||
        !GrowBlock(starts_, startsCapacity_, count_ + 1)) {
        incomplete_ = true;
        return;
    }
    std::memcpy(names_ + namesUsed_, found.fileName, size);
    starts_[count_++] = namesUsed_;
    namesUsed_ += size;
}

void FoundJournals::EndListing(bool leftOut) {
    listed_ = true;
    incomplete_ = incomplete_ || leftOut;
    if (!incomplete_)
        MakeTable();
}

// At most half the slots are taken, so that a miss ends within a few.
void FoundJournals::MakeTable() {
    if (count_ == 0)
        return;
    std::size_t slots = 0;
    if (!GrowBlock(slots_, slots, count_ * 2)) {
        incomplete_ = true;
        return;
    }
    slotCount_ = slots;
    std::memset(slots_, 0, slotCount_ * sizeof *slots_);
    const std::size_t mask = slotCount_ - 1;
    for (std::size_t i = 0; i < count_; ++i) {
        std::size_t at = StemHash(names_ + starts_[i]) & mask;
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

FoundJournals::Numbers FoundJournals::NumbersOf(const char* stem, std::size_t length) const {
    Numbers numbers;
    if (incomplete_)
        return numbers.set();
    if (slotCount_ == 0)
        return numbers;
    const std::size_t mask = slotCount_ - 1;
    for (std::size_t at = NameHash(stem, length) & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const char* const name = names_ + starts_[slots_[at] - 1];
        if (StemLength(name) == length && std::memcmp(name, stem, length) == 0)
            numbers.set(static_cast<std::size_t>(NumberOf(name)));
    }
    return numbers;
}

FoundJournals::Numbers FoundJournals::NumbersOf(const ConversionNames& names) const {
    if (Empty())
        return {};
    char journal[kJournalNameSize];
    JournalNameAt(names, 0, journal);
    return NumbersOf(journal, StemLength(journal));
}

platform::Status GiveBackFromJournals(platform::System& system, platform::Folder folder,
                                      const FoundJournals& copies,
                                      const platform::FileToConvert& file,
                                      const ConversionNames& names, FoundJournals::Numbers also,
                                      ConversionBuffers& buffers, bool& found) {
    found = false;
    if (copies.Empty() && also.none())
        return {};
    CutSharing sharing(system, folder, names);
    const FoundJournals::Numbers numbers = copies.NumbersOf(names) | also;
    char journal[kJournalNameSize];
    for (int attempt = 0; attempt < kJournalNames; ++attempt) {
        if (!numbers.test(static_cast<std::size_t>(attempt)))
            continue;
        JournalNameAt(names, attempt, journal);
        bool there = false;
        const platform::Status s =
            CheckAgainst(system, folder, file, journal, &sharing, buffers, there);
        found = found || there;
        if (!s)
            return s;
    }
    if (file.links < 2 || copies.Empty())
        return {};
    // A run stopped while it wrote the file under another of its names
    // left the journal named after that one.
    char owner[kJournalNameSize];
    for (std::int32_t i = 0; i < copies.Count(); ++i) {
        const char* const name = copies.NameAt(i);
        OwnerNameOf(name, owner);
        if (std::strcmp(owner, names.file) == 0 ||
            system.WhatNameHolds(folder, owner, file) != platform::NameHolds::TheFile)
            continue;
        // Such a journal is named after the whole name, never after a cut.
        bool there = false;
        const platform::Status s =
            CheckAgainst(system, folder, file, name, nullptr, buffers, there);
        found = found || there;
        if (!s)
            return s;
    }
    return {};
}
