// The walk to a run's folder. Each part is opened from the folder before it
// as a path only and without following a link (O_PATH | O_NOFOLLOW), so
// what is looked at is what is entered: a folder is entered, a link is read
// through the descriptor of the link itself and its target walked in turn,
// from "/" or from the folder that holds the link, and anything else ends
// the walk. ".." is the parent of the folder reached, as the kernel takes
// it. Only then is the folder opened as the run holds it, from the walk's
// last descriptor.
#include "platform/posix/folder_walk.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::posix {
namespace {

// Opens the folder `path` from `at` as a run holds it.
int OpenHeld(int at, const char* path) {
    int fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A folder the user may search but not list still holds files to
    // convert; only its flush needs it readable.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
}

#ifdef __linux__

// A descriptor of the walk, closed when it goes; closing it leaves errno
// as the failure that ended the walk set it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool ok() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    void Reset() {
        if (fd_ < 0)
            return;
        const int failure = errno;
        ::close(fd_);
        errno = failure;
        fd_ = -1;
    }

    int fd_ = -1;
};

// As many links as the kernel follows in one look-up of a path.
constexpr int kMostLinks = 40;

constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The failure `number`, and no descriptor.
Descriptor Failed(int number) {
    errno = number;
    return {};
}

Descriptor Walk(int from, const char* path, int& linksLeft);

// Follows the link `link`, owned by `owner`, that stands in the folder
// `folder`: its target walked from "/" or from `folder`. Where `owner` is
// not root, the folder reached must be `owner`'s.
Descriptor Follow(int folder, int link, uid_t owner, int& linksLeft) {
    if (linksLeft == 0)
        return Failed(ELOOP);
    --linksLeft;
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(link, "", target, sizeof target);
    if (length < 0)
        return {};
    if (length == 0)
        return Failed(ENOENT);
    if (static_cast<std::size_t>(length) >= sizeof target)
        return Failed(ENAMETOOLONG);
    target[length] = '\0';
    Descriptor reached = Walk(folder, target, linksLeft);
    if (!reached.ok() || owner == 0)
        return reached;
    struct stat info;
    if (::fstat(reached.get(), &info) != 0)
        return {};
    if (info.st_uid != owner)
        return Failed(ENOENT);
    return reached;
}

// Reaches the folder `path` one part at a time, from "/" where it is
// absolute, else from `from`; `linksLeft` counts the links that may still
// be followed. Gives a path-only descriptor of it.
Descriptor Walk(int from, const char* path, int& linksLeft) {
    Descriptor at(path[0] == '/' ? ::open("/", kLookFlags | O_DIRECTORY)
                                 : ::openat(from, ".", kLookFlags | O_DIRECTORY));
    while (at.ok()) {
        while (*path == '/')
            ++path;
        if (*path == '\0')
            return at;
        const std::size_t length = std::strcspn(path, "/");
        char name[NAME_MAX + 1];
        if (length >= sizeof name)
            return Failed(ENAMETOOLONG);
        std::memcpy(name, path, length);
        name[length] = '\0';
        path += length;
        if (std::strcmp(name, ".") == 0)
            continue;
        Descriptor entry(::openat(at.get(), name, kLookFlags));
        struct stat info;
        if (!entry.ok() || ::fstat(entry.get(), &info) != 0)
            return {};
        if (S_ISDIR(info.st_mode))
            at = std::move(entry);
        else if (S_ISLNK(info.st_mode))
            at = Follow(at.get(), entry.get(), info.st_uid, linksLeft);
        else
            return Failed(ENOTDIR);
    }
    return at;
}

#endif

} // namespace

int OpenRunFolder(const char* path) {
    const char* const typed = path[0] ? path : ".";
#ifdef __linux__
    if (::geteuid() == 0) {
        int linksLeft = kMostLinks;
        const Descriptor folder = Walk(AT_FDCWD, typed, linksLeft);
        return folder.ok() ? OpenHeld(folder.get(), ".") : -1;
    }
#endif
    return OpenHeld(AT_FDCWD, typed);
}

} // namespace platform::posix
