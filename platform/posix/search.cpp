// The directory search on POSIX, where the system matches no wildcards.
//
// The pattern is split at its last '/' into the directory to read (the
// current one when there is none) and a name pattern. FindFirst reads the
// whole directory at once, keeps the regular files and directories whose
// names match, and sorts them in the order of the run's name list, so the
// list only ever appends and a run over the same folder is always the same.
// A search for two patterns (FindEitherIn) is the same one read: the names
// that match its second pattern are handed out first and unsorted, so that
// thousands of them cost their reading and no more, and a search that
// stops early has handed out all of them or none of the others.
// Anything else (FIFOs, sockets, devices, dangling links) is never handed
// out, so no conversion can hang on one.
#include "base/alloc_block.h"
#include "platform/name_order.h"
#include "platform/native_system.h"
#include "platform/path_rules.h"
#include "platform/posix/file_calls.h"
#include "platform/posix/folder_walk.h"
#include "platform/wildcard_match.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

enum class EntryKind { File, Directory, Other };

EntryKind KindOf(int directory, const dirent& entry) {
    if (entry.d_type == DT_REG)
        return EntryKind::File;
    if (entry.d_type == DT_DIR)
        return EntryKind::Directory;
    // A link, or a file system that does not say: ask stat, through links.
    struct stat status;
    if (fstatat(directory, entry.d_name, &status, 0) != 0)
        return EntryKind::Other;
    if (S_ISREG(status.st_mode))
        return EntryKind::File;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The matched entries of one search, in the order they are handed out. Each
// entry is a byte of what it is and matched followed by the NUL-terminated name, packed in
// one growing block; `starts` holds where each entry begins.
class DirectorySearch {
public:
    DirectorySearch() = default;
    ~DirectorySearch() {
        FreeBlock(entries_);
        FreeBlock(starts_);
    }
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Reads the folder of `pattern`, which is shorter than a name field and
    // so is its folder part, reached as a run reaches its folder. An entry
    // that memory cannot hold is left out, and the search then ends by
    // saying so.
    void Collect(const char* pattern) {
        const FolderPart folder = FolderPartOf(pattern);
        const int fd = posix::OpenRunFolder(folder.text);
        if (fd < 0)
            return;
        std::unique_ptr<DIR, DirectoryCloser> directory(fdopendir(fd));
        if (!directory) {
            ::close(fd);
            return;
        }
        Collect(directory.get(), pattern + folder.length);
    }

    // Reads the open `directory` from its start for the names that match
    // `namePattern` or, where one is given, `alsoPattern`. Those that match
    // the second are handed out first, as the folder gave them; the others
    // follow in order.
    void Collect(DIR* directory, const char* namePattern, const char* alsoPattern = nullptr) {
        const int descriptor = dirfd(directory);
        while (const dirent* entry = readdir(directory)) {
            if (std::strlen(entry->d_name) >= kNameFieldSize)
                continue;
            const std::uint8_t matched =
                (MatchesWildcard(namePattern, entry->d_name) ? kMatchesName : 0) |
                (alsoPattern && MatchesWildcard(alsoPattern, entry->d_name) ? kMatchesAlso : 0);
            if (matched == 0)
                continue;
            const EntryKind kind = KindOf(descriptor, *entry);
            if (kind == EntryKind::Other)
                continue;
            Append(kind == EntryKind::Directory, matched, entry->d_name);
        }
        std::size_t* const named =
            std::stable_partition(starts_, starts_ + count_, [this](std::size_t start) {
                return (MatchedAt(start) & kMatchesAlso) != 0;
            });
        std::sort(named, starts_ + count_, [this](std::size_t a, std::size_t b) {
            return CompareNames(NameAt(a), NameAt(b), CaseTies::ByteOrder) < 0;
        });
    }

    SearchStep Next(FindData* found) {
        if (next_ >= count_)
            return leftOut_ ? SearchStep::OutOfMemory : SearchStep::End;
        const std::size_t start = starts_[next_++];
        found->attributes = (entries_[start] & kDirectoryBit) ? kAttributeDirectory : 0;
        found->matched = MatchedAt(start);
        std::memset(found->fileName, 0, sizeof found->fileName);
        std::strcpy(found->fileName, NameAt(start));
        return SearchStep::Found;
    }

private:
    // The byte before each name: the patterns it matched, and whether it
    // is a folder.
    static constexpr unsigned char kDirectoryBit = 0x80;
    std::uint8_t MatchedAt(std::size_t start) const {
        return static_cast<std::uint8_t>(entries_[start] & ~kDirectoryBit);
    }
    const char* NameAt(std::size_t start) const { return entries_ + start + 1; }

    void Append(bool folder, std::uint8_t matched, const char* name) {
        const std::size_t size = std::strlen(name) + 2;
        // Memory comes through the program's one door to the allocator,
        // like the name list's.
        if (!GrowBlock(entries_, entriesCapacity_, entriesUsed_ + size) ||
            !GrowBlock(starts_, startsCapacity_, count_ + 1)) {
            leftOut_ = true;
            return;
        }
        entries_[entriesUsed_] = static_cast<char>(matched | (folder ? kDirectoryBit : 0));
        std::memcpy(entries_ + entriesUsed_ + 1, name, size - 1);
        starts_[count_++] = entriesUsed_;
        entriesUsed_ += size;
    }

    char* entries_ = nullptr;
    std::size_t entriesUsed_ = 0;
    std::size_t entriesCapacity_ = 0;
    std::size_t* starts_ = nullptr;
    std::size_t startsCapacity_ = 0;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    bool leftOut_ = false;
};

// A search's state lives in a block from the program's one door to memory,
// so that a search the allocator refuses is one more want of memory.
DirectorySearch* SearchOf(FindHandle handle) {
    return IsOpenSearch(handle) ? reinterpret_cast<DirectorySearch*>(handle) : nullptr;
}

} // namespace

SearchStart NativeSystem::FindFirst(const char* pattern, FindData* found) {
    if (std::strlen(pattern) >= kNameFieldSize)
        return {kFindFailed, SearchStep::End};
    auto* search = NewInBlock<DirectorySearch>();
    if (!search)
        return {kFindFailed, SearchStep::OutOfMemory};
    search->Collect(pattern);
    const SearchStep first = search->Next(found);
    if (first != SearchStep::Found) {
        DeleteInBlock(search);
        return {kFindFailed, first};
    }
    return {reinterpret_cast<FindHandle>(search), first};
}

SearchStart NativeSystem::FindFirstIn(Folder folder, const char* namePattern, FindData* found) {
    return FindEitherIn(folder, namePattern, nullptr, found);
}

SearchStart NativeSystem::FindEitherIn(Folder folder, const char* namePattern,
                                       const char* alsoPattern, FindData* found) {
    // A directory stream of its own over the held folder, read from its
    // start: the folder's descriptor stays as it is.
    const int own = ::fcntl(posix::FolderOf(folder), F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return {kFindFailed, SearchStep::End};
    std::unique_ptr<DIR, DirectoryCloser> directory(fdopendir(own));
    if (!directory) {
        ::close(own);
        return {kFindFailed, SearchStep::End};
    }
    rewinddir(directory.get());
    auto* search = NewInBlock<DirectorySearch>();
    if (!search)
        return {kFindFailed, SearchStep::OutOfMemory};
    search->Collect(directory.get(), namePattern, alsoPattern);
    directory.reset();
    const SearchStep first = search->Next(found);
    if (first != SearchStep::Found) {
        DeleteInBlock(search);
        return {kFindFailed, first};
    }
    return {reinterpret_cast<FindHandle>(search), first};
}

SearchStep NativeSystem::FindNext(FindHandle search, FindData* found) {
    DirectorySearch* open = SearchOf(search);
    return open ? open->Next(found) : SearchStep::End;
}

void NativeSystem::FindClose(FindHandle search) {
    DeleteInBlock(SearchOf(search));
}

} // namespace platform
