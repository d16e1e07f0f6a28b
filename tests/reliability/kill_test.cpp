// The kill test: the built program converts a 64 MiB file and is stopped
// with SIGKILL at moments drawn from a fixed seed. Wherever it stopped, the
// file's old bytes are whole in the file or in its backup; the file holds
// its old bytes, or the start of its converted ones followed by the rest of
// its old ones (it is written over in place and cut to its new length only
// at the end), or its converted bytes whole; and at most the one new backup
// that was being made is left beside them.
//
// POSIX only: it starts and kills processes.
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr std::size_t kFileSize = 64u << 20;
constexpr int kKills = 50;
constexpr const char* kFileName = "big.txt";
constexpr const char* kBackupName = "big.BAK";

struct Contents {
    std::string original;
    std::string converted;
};

// Lines of arbitrary bytes (no CR, LF or 0x1A), some with a CR inside,
// ended by LF or CR LF, made from a fixed seed.
Contents MakeContents() {
    std::mt19937_64 random(20240607);
    Contents c;
    c.original.reserve(kFileSize);
    c.converted.reserve(kFileSize + kFileSize / 8);
    std::string line;
    while (c.original.size() < kFileSize) {
        line.assign(random() % 160, 'x');
        for (std::size_t i = 0; i < line.size(); i += 8) {
            std::uint64_t bits = random();
            for (std::size_t j = i; j < i + 8 && j < line.size(); ++j, bits >>= 8) {
                const char b = static_cast<char>(bits & 0xFF);
                if (b != '\r' && b != '\n' && b != '\x1A')
                    line[j] = b;
            }
        }
        if (line.size() > 2 && random() % 8 == 0)
            line[line.size() / 2] = '\r'; // followed by a byte that is not LF
        c.original += line;
        c.converted += line;
        if (random() % 3 == 0) {
            c.original += "\r\n";
        } else {
            c.original += "\n";
        }
        c.converted += "\r\n";
    }
    return c;
}

// Starts the built program on the file, quietly; gives its process id.
pid_t StartConversion() {
    return testing_support::StartChild(EOLMEND_PROGRAM, {kFileName}, {});
}

// The file holds the start of its converted bytes, and after them as many
// of its old bytes, from the same place on, as the converted ones have not
// yet covered.
bool OldAfterNew(const std::string& file, const Contents& c) {
    std::size_t same = 0;
    while (same < file.size() && same < c.converted.size() && file[same] == c.converted[same])
        ++same;
    if (same == file.size())
        return true;
    return file.size() == c.original.size() &&
           file.compare(same, std::string::npos, c.original, same) == 0;
}

enum class Ending { Finished, Killed, Lost };

Ending WaitFor(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return Ending::Lost;
    return WIFSIGNALED(status) ? Ending::Killed : Ending::Finished;
}

// The name of the file's journal, the copy of its old bytes: the file's
// whole name, ".~" and two digits.
bool IsCopyName(const std::string& name) {
    const std::string stem = "big.txt.~";
    return name.size() == stem.size() + 2 && name.starts_with(stem) &&
           std::isdigit(static_cast<unsigned char>(name[stem.size()])) &&
           std::isdigit(static_cast<unsigned char>(name[stem.size() + 1]));
}

void PrepareFile(const Contents& c) {
    std::filesystem::remove(kBackupName);
    WriteBytes(kFileName, c.original);
}

TEST(KillTest, AKilledConversionLosesNothingAndTheNextRunGivesTheFileBack) {
    const Contents c = MakeContents();
    ScopedTempDir dir;

    // Two whole conversions, to see them succeed and to learn how long one
    // takes here, so that the kills fall across all of one. A conversion
    // that ends before its kill shows that one takes less, and the later
    // kills are drawn within that.
    auto duration = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 2; ++run) {
        PrepareFile(c);
        const auto start = std::chrono::steady_clock::now();
        const pid_t whole = StartConversion();
        ASSERT_GT(whole, 0);
        ASSERT_EQ(WaitFor(whole), Ending::Finished);
        duration = std::min(duration, std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(ReadBytes(kFileName) == c.converted);
        ASSERT_TRUE(ReadBytes(kBackupName) == c.original);
    }

    std::mt19937 moments(1979);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    int duringCopy = 0;
    int duringRewrite = 0;
    int afterEnd = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        const auto delay =
            std::chrono::duration_cast<std::chrono::microseconds>(duration * fraction(moments));
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) +
                     " us");
        PrepareFile(c);
        const pid_t child = StartConversion();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        const Ending ending = WaitFor(child);
        ASSERT_NE(ending, Ending::Lost);
        if (ending == Ending::Finished)
            duration = delay;

        const std::string file = ReadBytes(kFileName);
        const std::string backup = ReadBytes(kBackupName);
        std::string copy;
        int copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name == kFileName || name == kBackupName)
                continue;
            ++copies;
            EXPECT_TRUE(IsCopyName(name)) << name << " was left behind";
            copy = ReadBytes(name.c_str());
        }
        EXPECT_LE(copies, 1) << "at most the copy of the file in hand is left";
        const bool copyWhole = copies == 1 && copy == c.original;
        EXPECT_TRUE(file == c.original || backup == c.original || copyWhole)
            << "the old bytes are lost";
        EXPECT_TRUE(file == c.original || OldAfterNew(file, c))
            << "the file holds neither its old bytes nor the start of its new ones";
        if (copies == 1 && file == c.original)
            ++duringCopy;
        else if (copies == 1)
            ++duringRewrite;
        else if (file == c.converted)
            ++afterEnd;

        // The next run gives the file back from what the killed one left,
        // and converts it from its old bytes.
        const pid_t again = StartConversion();
        ASSERT_GT(again, 0);
        ASSERT_EQ(WaitFor(again), Ending::Finished);
        if (file == c.converted && copies == 0) {
            // The killed run had finished: this one converts the converted.
            EXPECT_TRUE(ReadBytes(kFileName) == c.converted);
        } else {
            EXPECT_TRUE(ReadBytes(kFileName) == c.converted) << "the file is not converted";
            EXPECT_TRUE(ReadBytes(kBackupName) == c.original) << "the backup is not the old bytes";
        }
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == kFileName || name == kBackupName) << name << " was left behind";
        }
    }
    std::printf("kills: %d; while the copy was made: %d, during the rewrite: %d, "
                "after the end: %d\n",
                kKills, duringCopy, duringRewrite, afterEnd);
    // Kills that all fell in one phase would leave the others untested.
    EXPECT_GE(duringCopy, 1) << "no kill fell while the copy was made";
    EXPECT_GE(duringRewrite, 1) << "no kill fell while the file was rewritten";
}

} // namespace
