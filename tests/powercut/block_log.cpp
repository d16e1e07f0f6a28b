// A FUSE file system of one file, /disk, that stands for a disk: every
// write to it and every flush of it is appended, in the order they arrive,
// to a log, and the writes go on to a backing image. A loop device over
// /disk then gives a block device whose writes and cache flushes, as the
// kernel sends them, can be replayed up to any point afterwards.
//
//   block_log IMAGE LOG MOUNTPOINT [FUSE OPTIONS]
//
// The file is opened for direct I/O, so no page cache of this file system
// merges or reorders what the loop device sends; the daemon runs one
// request at a time, so the log's order is the order the writes were done
// in. A flush (fsync or fdatasync of /disk) is logged once every write
// answered before it is in the log: it marks what a disk with a volatile
// cache would have made stable. Reads are served from the image and not
// logged. The log's format is in power_log.h.
#define FUSE_USE_VERSION 31

#include "power_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fuse.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kDiskPath = "/disk";

struct Disk {
    int image = -1;
    off_t size = 0;
    std::FILE* log = nullptr;
    bool logFailed = false;
};
Disk disk;

void Append(const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, disk.log) != size)
        disk.logFailed = true;
}

void LogRecord(power_log::Kind kind, std::uint64_t offset, const char* data, std::uint32_t size) {
    const power_log::RecordHeader header{static_cast<std::uint32_t>(kind), size, offset};
    Append(&header, sizeof header);
    if (size > 0)
        Append(data, size);
}

int GetAttributes(const char* path, struct stat* info, fuse_file_info*) {
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kDiskPath) != 0)
        return -ENOENT;
    info->st_mode = S_IFREG | 0600;
    info->st_nlink = 1;
    info->st_size = disk.size;
    return 0;
}

int ReadFolder(const char* path, void* entries, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(entries, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(entries, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(entries, kDiskPath + 1, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    if (std::strcmp(path, kDiskPath) != 0)
        return -ENOENT;
    file->direct_io = 1;
    file->keep_cache = 0;
    return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info*) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(disk.image, buffer + done, size - done, offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -errno;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int>(done);
}

int Write(const char*, const char* data, std::size_t size, off_t offset, fuse_file_info*) {
    if (offset < 0 || offset + static_cast<off_t>(size) > disk.size)
        return -ENOSPC;
    LogRecord(power_log::Kind::Write, static_cast<std::uint64_t>(offset), data,
              static_cast<std::uint32_t>(size));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(disk.image, data + done, size - done, offset + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? -errno : -EIO;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<int>(size);
}

// Only the log's order matters: the image is not meant to outlive a crash
// of this machine, so nothing is flushed to it.
int Flush(const char*, int, fuse_file_info*) {
    LogRecord(power_log::Kind::Flush, 0, nullptr, 0);
    return 0;
}

// close() of /disk: no flush of the disk's cache.
int Close(const char*, fuse_file_info*) {
    return 0;
}

void Stop(void*) {
    if (std::fclose(disk.log) != 0 || disk.logFailed)
        std::fprintf(stderr, "block_log: the log is incomplete\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: block_log IMAGE LOG MOUNTPOINT [FUSE OPTIONS]\n");
        return 2;
    }
    disk.image = ::open(argv[1], O_RDWR | O_CLOEXEC);
    struct stat info;
    if (disk.image < 0 || ::fstat(disk.image, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    disk.size = info.st_size;
    disk.log = std::fopen(argv[2], "wbe");
    if (!disk.log) {
        std::perror(argv[2]);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(disk.log, buffer, _IOFBF, sizeof buffer);
    Append(power_log::kMagic, sizeof power_log::kMagic);

    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.readdir = ReadFolder;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.fsync = Flush;
    operations.release = Close;
    operations.destroy = Stop;

    // fuse_main takes the program's name and the mount point with its options.
    std::string name = argv[0];
    std::vector<char*> fuseArguments{name.data()};
    for (int i = 3; i < argc; ++i)
        fuseArguments.push_back(argv[i]);
    return fuse_main(static_cast<int>(fuseArguments.size()), fuseArguments.data(), &operations,
                     nullptr);
}
