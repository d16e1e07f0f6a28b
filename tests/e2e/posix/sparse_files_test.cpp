// A file with holes, converted on a file system that keeps holes and on one
// that shows none: its backup and the converted file take about the blocks
// the file took where holes are kept, and hold the right bytes everywhere.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hostile::BackupOf;
using hostile::Describe;
using hostile::DiskMount;
using hostile::RunEolmend;
using hostile::RunResult;
using hostile::Text;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;

constexpr std::int64_t kMiB = 1 << 20;

// A stretch of text written at `offset`; what lies between two stretches,
// and past the last up to the file's length, is a hole.
struct Stretch {
    std::int64_t offset;
    Text text;
};

// The same lines in 16-bit little-endian units, the first stretch with
// the byte-order mark.
Text InUnits(const Text& text, bool withMark) {
    const auto units = [](const std::string& bytes) {
        std::string out;
        for (const char c : bytes) {
            out += c;
            out += '\0';
        }
        return out;
    };
    const std::string mark = withMark ? "\xFF\xFE" : "";
    return {mark + units(text.lf), mark + units(text.crLf)};
}

// The bytes of a file of `length` made of `stretches`, old or converted.
// Holes read as NUL, which a conversion leaves as it is: a stretch moves on
// by the CRs added before it.
std::string Bytes(const std::vector<Stretch>& stretches, std::int64_t length, bool converted) {
    std::string bytes;
    std::int64_t grown = 0;
    for (const Stretch& s : stretches) {
        bytes.resize(static_cast<std::size_t>(s.offset + grown), '\0');
        bytes += converted ? s.text.crLf : s.text.lf;
        if (converted)
            grown += static_cast<std::int64_t>(s.text.crLf.size() - s.text.lf.size());
    }
    bytes.resize(static_cast<std::size_t>(length + grown), '\0');
    return bytes;
}

// Writes the file: each stretch at its offset, then the length. The FUSE
// FAT driver writes nothing past a file's end, nor sets a longer length:
// there the file is written whole, in order.
bool MakeSparse(const std::string& path, const std::vector<Stretch>& stretches, std::int64_t length,
                bool keepsHoles) {
    if (!keepsHoles) {
        testing_support::WriteBytes(path, Bytes(stretches, length, false));
        return true;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool made = true;
    for (const Stretch& s : stretches)
        made = made && ::pwrite(fd, s.text.lf.data(), s.text.lf.size(), s.offset) ==
                           static_cast<ssize_t>(s.text.lf.size());
    made = made && ::ftruncate(fd, length) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && made;
}

std::int64_t AllocatedBytes(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

struct FileSystem {
    const char* behaviour;
    const char* type; // "tmpfs", or an image's type
    bool keepsHoles;
};

struct SparseFile {
    const char* behaviour;
    std::vector<Stretch> stretches;
    std::int64_t length;
};

// Some blocks a file's start and end of text may take beyond its own.
constexpr std::int64_t kSlack = 64 * 1024;

// Mounts `system` on the new folder `place`; false, saying why, where it
// cannot be.
bool Mount(std::optional<DiskMount>& disk, const FileSystem& system, const std::string& place) {
    const std::size_t bytes = std::string(system.type) == "tmpfs" ? 64 * kMiB : 128 * kMiB;
    if (disk.emplace(place, bytes, system.type).mounted())
        return true;
    std::cout << "[ SKIPPED  ] " << system.behaviour << ": " << disk->whyNot() << "\n";
    return false;
}

// A run's folders: one for its standard error, and a new current one with
// `system` mounted at `path` in it.
struct Place {
    explicit Place(const FileSystem& system) : mounted(Mount(disk, system, path)) {}

    ScopedTempDir capture;
    ScopedTempDir folder;
    std::optional<DiskMount> disk;
    const std::string path = "place";
    const std::string file = path + "/data.txt";
    const std::string backup = path + "/" + BackupOf("data.txt");
    bool mounted;
};

TEST(SparseFilesTest, HolesStayHolesWhereTheFileSystemKeepsThemAndTheBytesAreRightEverywhere) {
    const Text lines = hostile::Lines(200, "a line of text");
    const FileSystem fileSystems[] = {
        {"tmpfs keeps holes", "tmpfs", true},
        {"ext4 keeps holes", "ext4", true},
        {"FAT through FUSE shows none", "vfat", false},
    };
    const SparseFile files[] = {
        {"text, a hole, text and a hole to the end", {{0, lines}, {3 * kMiB, lines}}, 8 * kMiB},
        {"a hole first, text in the middle, a hole to the end", {{2 * kMiB, lines}}, 6 * kMiB},
        {"16-bit units with holes between and after",
         {{0, InUnits(lines, true)}, {4 * kMiB, InUnits(lines, false)}},
         8 * kMiB},
    };
    for (const FileSystem& system : fileSystems) {
        SCOPED_TRACE(system.behaviour);
        const Place place(system);
        if (!place.mounted)
            continue;
        for (const SparseFile& f : files) {
            SCOPED_TRACE(f.behaviour);
            const std::string& file = place.file;
            const std::string& backup = place.backup;
            ASSERT_TRUE(MakeSparse(file, f.stretches, f.length, system.keepsHoles));
            const std::int64_t before = AllocatedBytes(file);

            const RunResult run = RunEolmend({file}, place.capture.path());

            EXPECT_EQ(Describe(run.ending), "exited with status 0");
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(ReadBytes(backup) == Bytes(f.stretches, f.length, false))
                << "the backup does not hold the file's old bytes";
            EXPECT_TRUE(ReadBytes(file) == Bytes(f.stretches, f.length, true))
                << "the file does not hold its conversion";
            if (system.keepsHoles) {
                EXPECT_LE(AllocatedBytes(backup), before + kSlack)
                    << "the backup takes blocks where the file has holes";
                EXPECT_LE(AllocatedBytes(file), before + kSlack)
                    << "the conversion filled the file's holes";
            }
            std::filesystem::remove(file);
            std::filesystem::remove(backup);
        }
    }
}

// A rewrite that fails at its end, where the file would pass the file size
// limit, gives the file back its old bytes, and gives them back without
// filling its holes.
TEST(SparseFilesTest, AFailedRewriteGivesAFileWithHolesBackItsBytesAndItsHoles) {
    const FileSystem fileSystems[] = {
        {"tmpfs keeps holes", "tmpfs", true},
        {"ext4 keeps holes", "ext4", true},
    };
    const Text lines = hostile::Lines(200, "a line of text");
    const std::vector<Stretch> stretches = {{0, lines}, {3 * kMiB, lines}};
    const std::int64_t length = 8 * kMiB;
    const std::string old = Bytes(stretches, length, false);
    for (const FileSystem& system : fileSystems) {
        SCOPED_TRACE(system.behaviour);
        const Place place(system);
        if (!place.mounted)
            continue;
        const std::string& file = place.file;
        const std::string& backup = place.backup;
        ASSERT_TRUE(MakeSparse(file, stretches, length, true));
        const std::int64_t before = AllocatedBytes(file);
        // The copy fits, the conversion's length does not.
        testing_support::ChildSetup setup;
        setup.fileSizeLimit = static_cast<std::uint64_t>(length);

        const RunResult run = RunEolmend({file}, place.capture.path(), setup);

        EXPECT_EQ(Describe(run.ending), "exited with status 0");
        EXPECT_EQ(run.err, "\a\r\nWrite Output File Error !\r\n"
                           ": No space left on device\r\n");
        EXPECT_TRUE(ReadBytes(file) == old) << "the file was not given back its old bytes";
        EXPECT_TRUE(ReadBytes(backup) == old) << "the backup does not hold the old bytes";
        EXPECT_LE(AllocatedBytes(file), before + kSlack) << "giving the file back filled its holes";
    }
}

} // namespace
