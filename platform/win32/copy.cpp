// The copy of a file's old bytes on Win32: made with the file's own
// security descriptor, filled through this process, named through its own
// handle; and a journal a stopped run left, opened to be checked.
//
// The copy is born with the file's owner (where the run may give it) and
// its access list, protected from what the folder would add to it, so that
// no one the file keeps out can open it at any moment. Wine keeps no list
// of its own: it makes a new file's Unix mode from the list it is given and
// shows every file a list rebuilt from its mode, so a copy made so reads
// back with the file's very list, and the next run obeys it.
#include "platform/native_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_calls.h"
#include "platform/win32/held_folder.h"

#include <aclapi.h>
#include <algorithm>
#include <cstring>
#include <windows.h>

namespace platform {

using namespace win32;

namespace {

// The owner and access list of an open file, in the descriptor the system
// keeps them in for as long as the object lives.
class Security {
public:
    Security() = default;
    ~Security() { LocalFree(descriptor_); }
    Security(const Security&) = delete;
    Security& operator=(const Security&) = delete;

    // Reads them from `file`; false where the system gives none.
    bool Read(HANDLE file) {
        return GetSecurityInfo(file, SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner_,
                               nullptr, &list_, nullptr, &descriptor_) == ERROR_SUCCESS;
    }
    PSID owner() const { return owner_; }
    // Null where the file has no list, which lets everyone in.
    PACL list() const { return list_; }

private:
    PSID owner_ = nullptr;
    PACL list_ = nullptr;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// The descriptor a copy is given: an owner (none: the one who makes it) and
// a list, protected from the entries its folder would pass on to it.
class CopyDescriptor {
public:
    CopyDescriptor(PSID owner, PACL list) {
        ok_ = InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
              (!owner || SetSecurityDescriptorOwner(&descriptor_, owner, FALSE)) &&
              SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) &&
              SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    }
    CopyDescriptor(const CopyDescriptor&) = delete;
    CopyDescriptor& operator=(const CopyDescriptor&) = delete;

    bool ok() const { return ok_; }
    SECURITY_DESCRIPTOR* get() { return &descriptor_; }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ok_ = false;
};

// An access list that lets in the user who runs and no one else; empty
// (no one but the owner, who may set its list) where the system does not
// tell who runs.
class PrivateList {
public:
    PrivateList() {
        InitializeAcl(list(), sizeof list_, ACL_REVISION);
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, user_, sizeof user_, &size))
            AddAccessAllowedAce(list(), ACL_REVISION, FILE_ALL_ACCESS,
                                reinterpret_cast<TOKEN_USER*>(user_)->User.Sid);
        CloseHandle(token);
    }
    PrivateList(const PrivateList&) = delete;
    PrivateList& operator=(const PrivateList&) = delete;

    PACL list() { return reinterpret_cast<PACL>(list_); }

private:
    alignas(DWORD) unsigned char user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    alignas(DWORD) unsigned char list_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                       SECURITY_MAX_SID_SIZE] = {};
};

// Whether two access lists grant and deny the same: the same entries in
// the same order, whether inherited or set (a copy's list is the file's,
// set as its own).
bool SameAccessList(PACL a, PACL b) {
    if (!a || !b)
        return a == b;
    if (a->AceCount != b->AceCount)
        return false;
    for (WORD i = 0; i < a->AceCount; ++i) {
        void* entryA = nullptr;
        void* entryB = nullptr;
        if (!GetAce(a, i, &entryA) || !GetAce(b, i, &entryB))
            return false;
        const ACE_HEADER* headerA = static_cast<const ACE_HEADER*>(entryA);
        const ACE_HEADER* headerB = static_cast<const ACE_HEADER*>(entryB);
        constexpr BYTE kInherited = INHERITED_ACE;
        if (headerA->AceType != headerB->AceType || headerA->AceSize != headerB->AceSize ||
            (headerA->AceFlags & ~kInherited) != (headerB->AceFlags & ~kInherited))
            return false;
        const std::size_t body = headerA->AceSize - sizeof(ACE_HEADER);
        if (std::memcmp(headerA + 1, headerB + 1, body) != 0)
            return false;
    }
    return true;
}

// The entries of a list that grant or deny access to the object itself,
// not only to what a folder passes on.
template <typename Visit> bool EachEntry(PACL list, Visit visit) {
    for (WORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry))
            return false;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) == 0 && !visit(header))
            return false;
    }
    return true;
}

bool OnlyAllows(PACL list) {
    return EachEntry(
        list, [](const ACE_HEADER* header) { return header->AceType == ACCESS_ALLOWED_ACE_TYPE; });
}

// The rights an entry that allows gives, generic ones spelled out as a
// file's.
ACCESS_MASK RightsOf(const ACE_HEADER* header) {
    ACCESS_MASK rights = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->Mask;
    GENERIC_MAPPING file{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                         FILE_ALL_ACCESS};
    MapGenericMask(&rights, &file);
    return rights;
}

PSID AccountOf(const ACE_HEADER* header) {
    return const_cast<DWORD*>(&reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->SidStart);
}

// What the list that only allows gives the account `account` by name.
ACCESS_MASK RightsGivenTo(PACL list, PSID account) {
    ACCESS_MASK rights = 0;
    EachEntry(list, [&](const ACE_HEADER* header) {
        if (EqualSid(AccountOf(header), account))
            rights |= RightsOf(header);
        return true;
    });
    return rights;
}

// Whether the list `journal` lets in no one whom the list `file` keeps
// out: it is the file's very list, or both only allow and every right the
// journal's gives an account the file's gives it too. No list lets every
// one in. (Wine's list is made from a Unix mode, which the making of a
// copy may narrow: a copy of a file others may write reads back as one
// they may only read.)
bool LetsInNoMore(PACL journal, PACL file) {
    if (!file)
        return true;
    if (!journal)
        return false;
    if (SameAccessList(journal, file))
        return true;
    return OnlyAllows(journal) && OnlyAllows(file) &&
           EachEntry(journal, [file](const ACE_HEADER* header) {
               return (RightsOf(header) & ~RightsGivenTo(file, AccountOf(header))) == 0;
           });
}

// What the owners and access lists of a journal and its file show: whether
// they have one owner, and whether the journal's list lets in no one the
// file's keeps out.
void CompareSecurity(HANDLE journal, HANDLE file, Journal& facts) {
    Security ofJournal;
    Security ofFile;
    if (!ofJournal.Read(journal) || !ofFile.Read(file))
        return;
    facts.ownerIsFiles =
        ofJournal.owner() && ofFile.owner() && EqualSid(ofJournal.owner(), ofFile.owner());
    facts.listIsFiles = LetsInNoMore(ofJournal.list(), ofFile.list());
}

// A new file at `path` for the copy, made with `descriptor`: its handle,
// or INVALID_HANDLE_VALUE with the system's code in `code`.
HANDLE CreateNew(const char* path, CopyDescriptor& descriptor, DWORD& code) {
    if (!descriptor.ok()) {
        code = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, kShareAll,
                    descriptor.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    code = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    return file;
}

// Whether a failed making of a copy tells that the system would not take
// the descriptor at creation, rather than that the name or the folder
// refused it.
bool RefusedDescriptor(DWORD code) {
    return code == ERROR_INVALID_SECURITY_DESCR || code == ERROR_INVALID_ACL ||
           code == ERROR_INVALID_SID || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_PRIVILEGE_NOT_HELD;
}

// Gives the open copy the file's list, protected.
Status SetList(HANDLE file, PACL list) {
    CopyDescriptor descriptor(nullptr, list);
    if (!descriptor.ok())
        return LastWin32Error();
    return SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.get())
               ? Status{}
               : LastWin32Error();
}

// Removes the copy just made at `path` and open as `file`, where it still
// stands there.
void RemoveNewCopy(const char* path, HANDLE file) {
    Status failed;
    const HANDLE itself = OpenSameFile(path, file, DELETE | FILE_WRITE_ATTRIBUTES, failed);
    if (itself == INVALID_HANDLE_VALUE)
        return;
    RemoveThrough(itself);
    CloseHandle(itself);
}

} // namespace

Journal NativeSystem::OpenJournal(Folder folder, const char* name, const FileToConvert& file) {
    Journal journal;
    const HANDLE handle = OpenExisting(PathIn(folder, name).text, GENERIC_READ | READ_CONTROL);
    if (handle == INVALID_HANDLE_VALUE) {
        journal.status = StatusFromWin32Error(GetLastError());
        return journal;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!InformationOf(handle, info)) {
        journal.status = LastWin32Error();
        CloseHandle(handle);
        return journal;
    }
    if (!IsPlainFile(handle, info)) {
        journal.status = {Errc::NotFound};
        CloseHandle(handle);
        return journal;
    }
    journal.file = FileOf(handle);
    journal.links = info.nNumberOfLinks;
    CompareSecurity(handle, HandleOf(file.file), journal);
    return journal;
}

NewCopy NativeSystem::CreateCopy(Folder folder, const FileToConvert& like, const char* name) {
    const FolderPath inFolder = PathIn(folder, name);
    const char* const path = inFolder.text;
    NewCopy copy;
    copy.named = true;
    // Where the file's list cannot be read, the copy keeps out everyone
    // but the user who runs.
    Security ofFile;
    const bool carried = ofFile.Read(HandleOf(like.file));
    DWORD code = ERROR_SUCCESS;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (carried) {
        CopyDescriptor itsOwn(ofFile.owner(), ofFile.list());
        file = CreateNew(path, itsOwn, code);
        if (file == INVALID_HANDLE_VALUE && code == ERROR_INVALID_OWNER) {
            CopyDescriptor itsList(nullptr, ofFile.list());
            file = CreateNew(path, itsList, code);
        }
    }
    // A system that takes no descriptor at creation gets the file's list
    // once the copy is made, and until then the copy lets in no one else.
    const bool listGiven = file != INVALID_HANDLE_VALUE;
    if (!listGiven && (!carried || RefusedDescriptor(code))) {
        PrivateList own;
        CopyDescriptor itsUsers(nullptr, own.list());
        file = CreateNew(path, itsUsers, code);
    }
    if (file == INVALID_HANDLE_VALUE) {
        copy.status = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                          ? Status{Errc::Exists}
                          : StatusFromWin32Error(code);
        return copy;
    }
    // Nothing is left of a copy whose list could not be set.
    // The copy takes no lock of its own: the file's lock, held from before
    // the copy is made until the file is closed, tells every other run that
    // this one is at work on the file and its journal.
    const Status status = carried && !listGiven ? SetList(file, ofFile.list()) : Status{};
    if (!status) {
        RemoveNewCopy(path, file);
        CloseHandle(file);
        copy.status = status;
        return copy;
    }
    copy.file = FileOf(file);
    return copy;
}

namespace {

// Copies [offset, end) of `from` to the same offsets of `to` through
// `block`; stops early where `from` ends (it was cut meanwhile).
Status CopyThroughMemory(NativeSystem& system, File from, File to, std::int64_t offset,
                         std::int64_t end, char* block, std::int32_t blockSize) {
    while (offset < end) {
        const std::int64_t left = end - offset;
        const std::int32_t want =
            left < std::int64_t{blockSize} ? static_cast<std::int32_t>(left) : blockSize;
        const ReadResult got = system.ReadAt(from, block, want, offset);
        if (!got.status)
            return got.status;
        if (got.bytes == 0)
            return {}; // cut meanwhile
        if (Status s = system.WriteAt(to, block, got.bytes, offset); !s)
            return s;
        offset += got.bytes;
    }
    return {};
}

// Copies a sparse file's first `size` bytes by its allocated ranges into
// `to`, made sparse first, so that the copy allocates what the file does;
// the length makes the rest. False, with nothing copied, where the volume
// does not show the ranges or the copy cannot be made sparse: every byte
// is then to be copied.
bool CopyAllocatedRanges(NativeSystem& system, File from, File to, std::int64_t size, char* block,
                         std::int32_t blockSize, Status& status) {
    DWORD returned = 0;
    FILE_ALLOCATED_RANGE_BUFFER ranges[64];
    FILE_ALLOCATED_RANGE_BUFFER asked;
    asked.FileOffset.QuadPart = 0;
    asked.Length.QuadPart = size;
    // The first answer comes before the copy is changed at all.
    BOOL answered = DeviceIoControl(HandleOf(from), FSCTL_QUERY_ALLOCATED_RANGES, &asked,
                                    sizeof asked, ranges, sizeof ranges, &returned, nullptr);
    if ((!answered && GetLastError() != ERROR_MORE_DATA) ||
        !DeviceIoControl(HandleOf(to), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned,
                         nullptr))
        return false;
    for (;;) {
        const bool more = !answered && GetLastError() == ERROR_MORE_DATA;
        if (!answered && !more) {
            status = LastWin32Error();
            return true;
        }
        const DWORD count = returned / sizeof ranges[0];
        for (DWORD i = 0; i < count; ++i) {
            const std::int64_t start = ranges[i].FileOffset.QuadPart;
            const std::int64_t end = std::min(start + ranges[i].Length.QuadPart, size);
            status = CopyThroughMemory(system, from, to, start, end, block, blockSize);
            if (!status)
                return true;
            asked.FileOffset.QuadPart = end;
        }
        if (!more || count == 0)
            break;
        asked.Length.QuadPart = size - asked.FileOffset.QuadPart;
        answered = DeviceIoControl(HandleOf(from), FSCTL_QUERY_ALLOCATED_RANGES, &asked,
                                   sizeof asked, ranges, sizeof ranges, &returned, nullptr);
    }
    // What the file ends in is unallocated up to the length it has now.
    std::int64_t length = 0;
    status = system.SizeOf(from, length);
    if (status)
        status = system.SetLength(to, std::min(length, size));
    return true;
}

} // namespace

Status NativeSystem::CopyBytes(Folder, File from, File to, std::int64_t size, bool mayHoldHoles) {
    static char block[64 * 1024];
    Status status;
    if (mayHoldHoles && CopyAllocatedRanges(*this, from, to, size, block, sizeof block, status))
        return status;
    return CopyThroughMemory(*this, from, to, 0, size, block, sizeof block);
}

// The copy is named through a handle of its own, opened at its name and
// shown to be this very copy: whatever has come to stand at that name is
// never moved. Its name reaches the disk with the flush of its bytes that
// follows.
Status NativeSystem::NameCopy(Folder folder, File copy, const char* from, const char* to) {
    if (!from)
        return StatusFromWin32Error(ERROR_INVALID_PARAMETER); // every copy is made at a name
    if (std::strcmp(from, to) == 0)
        return {}; // kept: its name is on disk with the flush of its bytes
    Status failed;
    const HANDLE itself =
        OpenSameFile(PathIn(folder, from).text, HandleOf(copy), DELETE | SYNCHRONIZE, failed);
    if (itself == INVALID_HANDLE_VALUE)
        return failed;
    const Status named = GiveName(itself, PathIn(folder, to).text, false);
    CloseHandle(itself);
    return named;
}

} // namespace platform
