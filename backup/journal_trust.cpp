#include "backup/journal_trust.h"

namespace {

constexpr std::uint32_t kGroupWrite = 0020;
constexpr std::uint32_t kOthersWrite = 0002;

// Whether the permission bits of the journal let write it only those who
// may write the file: its group where that is the file's group and may
// write the file, others where they may write the file. Where the system
// keeps no bits, its access list alone tells.
bool WritableOnlyByFileWriters(const platform::FileAccess& journal,
                               const platform::FileAccess& file) {
    if (!journal.known)
        return true;
    const std::uint32_t fileMode = file.known ? file.mode : 0;
    const bool groupMayWrite =
        file.known && journal.group == file.group && (fileMode & kGroupWrite) != 0;
    if ((journal.mode & kGroupWrite) && !groupMayWrite)
        return false;
    return (journal.mode & kOthersWrite) == 0 || (fileMode & kOthersWrite) != 0;
}

} // namespace

bool MayObey(const platform::Journal& journal, const platform::FileAccess& file) {
    return journal.status.ok() && journal.links == 1 && journal.ownerIsFiles &&
           journal.listIsFiles && WritableOnlyByFileWriters(journal.access, file);
}
