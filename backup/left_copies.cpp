// A file is checked against a copy in one pass over three streams at once:
// the file, the copy, and the copy's conversion, each at the same offset,
// compared a block at a time, as writeback may have left any mix of old and
// new blocks. Within a block the new bytes may stop anywhere: a rewrite's
// writes end where its pieces do, not where the blocks do.
#include "backup/left_copies.h"

#include "backup/give_back.h"
#include "containers/found_names.h"
#include "text/text_translation.h"

#include <algorithm>
#include <cstring>

namespace {

// The unit of the file system's writes: a half-written file holds whole
// blocks of old or of new bytes.
constexpr std::int32_t kBlock = 4096;

// Unfinished: the copy is the start of the file and no more, as a run
// that was stopped while it made the copy under a copy name leaves it
// (where the system cannot make a file without a name). No rewrite from it
// ever began.
enum class Relation : std::uint8_t { HalfWritten, Unfinished, Unrelated, Failed };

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

// Whether the `n` bytes of a block of the file are the conversion's up to
// some place and from there on the copy's, or NUL (either may be all of
// it); the copy and the conversion hold `copyBytes` and `convertedBytes`
// there.
bool NewThenOld(const char* file, std::size_t n, const char* copy, std::size_t copyBytes,
                const char* converted, std::size_t convertedBytes) {
    std::size_t newUpTo = 0;
    const std::size_t newLimit = std::min(n, convertedBytes);
    while (newUpTo < newLimit && file[newUpTo] == converted[newUpTo])
        ++newUpTo;
    // A power cut may leave a block whose new bytes reached the disk while
    // the length that ends them did not, or a new length without the bytes
    // it takes in: past the new bytes, what is not the copy's reads as NUL.
    for (std::size_t i = newUpTo; i < n; ++i) {
        if (file[i] != '\0' && (i >= copyBytes || file[i] != copy[i]))
            return false;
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
        const Relation otherwise = unfinished ? Relation::Unfinished : Relation::Unrelated;
        if (!NewThenOld(fileBlock, static_cast<std::size_t>(inFile.bytes), copyBlock,
                        static_cast<std::size_t>(inCopy.bytes), convertedBlock,
                        static_cast<std::size_t>(convertedBytes)))
            return otherwise;
        if (inFile.bytes == kBlock)
            continue;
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
        return atLeastOld || asLongAsConverted ? Relation::HalfWritten : otherwise;
    }
}

// Checks the file against the one copy `name` and gives it back from it
// where the copy is its journal.
platform::Status CheckAgainst(platform::System& system, platform::Folder folder,
                              const platform::FileToConvert& file, const char* name,
                              ConversionBuffers& buffers) {
    const platform::LeftCopy copy = system.OpenLeftCopy(folder, name, file);
    if (copy.status.error == platform::Errc::NotFound)
        return {}; // gone meanwhile
    if (!copy.status)
        return copy.status;
    if (!copy.trusted)
        return {};
    platform::Status status;
    switch (RelationOf(system, file.file, copy.file, buffers)) {
    case Relation::Unrelated:
        break;
    case Relation::Unfinished:
        // Nothing but the file itself depends on it.
        status = system.Remove(folder, name);
        break;
    case Relation::Failed:
        status = {platform::Errc::Other};
        break;
    case Relation::HalfWritten: {
        // The copy's own length is the file's old length.
        std::int64_t oldSize = 0;
        status = system.SizeOf(copy.file, oldSize);
        if (status)
            status = GiveBack(system, copy.file, file.file, oldSize, 0, oldSize, buffers);
        // The file holds its old bytes on disk before their copy goes.
        if (status)
            status = system.Remove(folder, name);
        break;
    }
    }
    system.Close(copy.file);
    return status;
}

bool Listed(const LeftCopies& copies, const char* name) {
    bool listed = copies.Incomplete();
    for (std::int32_t i = 0; !listed && i < copies.Count(); ++i)
        listed = std::strcmp(copies.NameAt(i), name) == 0;
    return listed;
}

} // namespace

LeftCopies::LeftCopies(platform::System& system, platform::Folder folder) : names_(0, 8, 1) {
    platform::FindData found;
    platform::SearchStart start{};
    bool first = true;
    const auto next = [&] {
        if (!first)
            return system.FindNext(start.search, &found);
        first = false;
        start = system.FindFirstIn(folder, "*.~??", &found);
        return start.step;
    };
    incomplete_ = !ListFoundNames(next, found, IsJournalName, NameCopy::NameOnly, names_);
    if (platform::IsOpenSearch(start.search))
        system.FindClose(start.search);
}

platform::Status GiveBackFromLeftCopies(platform::System& system, platform::Folder folder,
                                        const LeftCopies& copies,
                                        const platform::FileToConvert& file,
                                        const ConversionPaths& paths, ConversionBuffers& buffers) {
    if (copies.Empty())
        return {};
    char journal[kJournalNameSize];
    for (int attempt = 0; attempt < kCopyNames; ++attempt) {
        CopyPath(paths, attempt, journal);
        if (!Listed(copies, journal))
            continue;
        if (platform::Status s = CheckAgainst(system, folder, file, journal, buffers); !s)
            return s;
    }
    if (file.links < 2)
        return {};
    // A run stopped while it wrote the file under another of its names
    // left the journal named after that one.
    char owner[kJournalNameSize];
    for (std::int32_t i = 0; i < copies.Count(); ++i) {
        const char* const name = copies.NameAt(i);
        OwnerNameOf(name, owner);
        if (std::strcmp(owner, paths.file) == 0 ||
            system.WhatNameHolds(folder, owner, file) != platform::NameHolds::TheFile)
            continue;
        if (platform::Status s = CheckAgainst(system, folder, file, name, buffers); !s)
            return s;
    }
    return {};
}
