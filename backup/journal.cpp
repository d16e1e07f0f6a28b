#include "backup/journal.h"

#include <cstring>

namespace {

// The copy's handle is closed on every way out; a failure of its close
// comes after every byte was read.
void CloseQuietly(platform::System& system, platform::File& file) {
    if (file == platform::kNoFile)
        return;
    system.Close(file);
    file = platform::kNoFile;
}

} // namespace

platform::Status Journal::Make(platform::System& system, platform::Folder folder,
                               const platform::FileToConvert& file, const ConversionNames& names) {
    const platform::File source = file.file;
    const std::int64_t size = file.size;
    system_ = &system;
    folder_ = folder;
    names_ = &names;
    guardsNothing_ = false;
    taken_.reset();
    char candidate[kJournalNameSize];
    platform::NewCopy copy{platform::kNoFile, {platform::Errc::Exists}, false};
    // Without unnamed files the copy is made under a free journal name, and
    // keeps it where the system puts that name on disk by the folder's
    // flush. A run stopped while its bytes go in leaves it shorter than the
    // file, which the next run tells and removes; a second name given once
    // it is whole would leave no other state behind, and cost a move a
    // file where names are slowest (FAT, exFAT and NTFS through FUSE).
    for (int attempt = 0; attempt < kJournalNames && copy.status.error == platform::Errc::Exists;
         ++attempt) {
        JournalNameAt(names, attempt, candidate);
        copy = system.CreateCopy(folder, file, candidate);
        taken_[static_cast<std::size_t>(attempt)] = copy.status.error == platform::Errc::Exists;
    }
    noHandleLeft_ = copy.status.error == platform::Errc::TooManyOpenFiles;
    if (copy.status.error == platform::Errc::Exists)
        return {platform::Errc::AccessDenied}; // every journal name is taken
    if (!copy.status)
        return copy.status;
    file_ = copy.file;
    if (copy.named)
        std::memcpy(name_, candidate, sizeof name_);

    platform::Status status = system.CopyBytes(folder, source, file_, size, file.mayHoldHoles);
    // The copy of an empty file guards no bytes: it goes straight to the
    // backup's name, and needs no flush.
    guardsNothing_ = size == 0;
    // A copy made at a journal name keeps it on every system: its name is
    // on stable storage with its folder's flush, or with its bytes' where
    // the system puts the two there together (Windows).
    if (status && !guardsNothing_)
        status = name_[0] ? system.NameCopy(folder, file_, name_, name_) : TakeJournalName();
    if (!status) {
        Discard();
        return status;
    }
    return {};
}

platform::Status Journal::TakeJournalName() {
    char candidate[kJournalNameSize];
    platform::Status named{platform::Errc::Exists};
    for (int attempt = 0; attempt < kJournalNames && named.error == platform::Errc::Exists;
         ++attempt) {
        JournalNameAt(*names_, attempt, candidate);
        if (std::strcmp(candidate, name_) == 0)
            continue;
        named = system_->NameCopy(folder_, file_, name_[0] ? name_ : nullptr, candidate);
        if (named.error == platform::Errc::Exists)
            taken_.set(static_cast<std::size_t>(attempt));
    }
    if (named.error == platform::Errc::Exists)
        return {platform::Errc::AccessDenied}; // every journal name is taken
    if (named)
        std::memcpy(name_, candidate, sizeof name_);
    return named;
}

platform::Status Journal::Flush() {
    if (guardsNothing_)
        return {};
    const platform::Status flushed = FlushBytes();
    return flushed ? system_->FlushDirectory(folder_) : flushed;
}

platform::Status Journal::FlushBytes() {
    return guardsNothing_ ? platform::Status{} : system_->Flush(file_);
}

platform::Status Journal::TakeBackupName() {
    if (guardsNothing_ && name_[0] == '\0') {
        // An unnamed copy takes the backup's name in one step where no
        // backup is in the way, and otherwise by way of a journal name.
        const platform::Status named = system_->NameCopy(folder_, file_, nullptr, names_->backup);
        if (named.error != platform::Errc::Exists)
            return named;
        if (platform::Status s = TakeJournalName(); !s)
            return s;
    }
    const platform::Status renamed = system_->Rename(folder_, name_, names_->backup);
    if (renamed)
        name_[0] = '\0';
    return renamed;
}

void Journal::Leave() {
    name_[0] = '\0';
    Close();
}

void Journal::Discard() {
    if (file_ == platform::kNoFile && name_[0] == '\0')
        return;
    if (name_[0] != '\0')
        system_->Remove(folder_, name_);
    name_[0] = '\0';
    CloseQuietly(*system_, file_);
}

platform::Status Journal::Close() {
    if (file_ == platform::kNoFile)
        return {};
    const platform::File file = file_;
    file_ = platform::kNoFile;
    return system_->Close(file);
}
