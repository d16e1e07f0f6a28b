// A rewrite that fails half way, on a disk that fills up or under a file
// size limit, is given back: the file holds its old bytes and its backup
// too, and a second run under the same conditions again leaves the file
// whole, never the start of its conversion.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using hostile::BackupOf;
using hostile::Describe;
using hostile::DiskMount;
using hostile::NamesIn;
using hostile::RunEolmend;
using hostile::RunResult;
using hostile::Text;
using testing_support::ChildSetup;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// Lines of one letter, each followed by an empty one: the text grows by two
// thirds when converted.
Text LetterAndEmptyLines(std::size_t pairs) {
    Text text;
    for (std::size_t i = 0; i < pairs; ++i) {
        text.lf += "q\n\n";
        text.crLf += "q\r\n\r\n";
    }
    return text;
}

struct Case {
    const char* behaviour;
    Text text;
    std::size_t diskBytes;       // the size of the tmpfs the file lies on; 0: the test's folder
    std::uint64_t fileSizeLimit; // RLIMIT_FSIZE of the run; 0: none
};

TEST(FailedRewriteTest, TheFileIsGivenBackItsOldBytesAndASecondRunLeavesItWhole) {
    // The disk comes last: where no tmpfs can be mounted, the test skips it.
    const Case cases[] = {
        // 100,000 bytes copy under the limit; 102,500 converted do not.
        {"a file size limit of 100 KiB that the rewrite passes",
         hostile::Lines(2500, std::string(39, 'q')), 0, 100 * 1024},
        // 400 KiB and its 400 KiB backup fit; the 267 KiB more that the
        // conversion needs do not.
        {"a 1 MiB disk that fills up during the rewrite", LetterAndEmptyLines(136533), 1 << 20, 0},
    };
    const std::string expectedReport = "\a\r\nWrite Output File Error !\r\n"
                                       ": No space left on device\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir capture;
        ScopedTempDir folder;
        const std::string place = "place";
        std::optional<DiskMount> disk;
        if (c.diskBytes > 0) {
            disk.emplace(place, c.diskBytes);
            if (!disk->mounted())
                GTEST_SKIP() << "no small disk to fill: " << disk->whyNot();
        } else {
            std::filesystem::create_directory(place);
        }
        const std::string file = place + "/data.txt";
        const std::string backup = place + "/" + BackupOf("data.txt");
        WriteBytes(file, c.text.lf);
        ChildSetup setup;
        setup.fileSizeLimit = c.fileSizeLimit;

        const RunResult first = RunEolmend({file}, capture.path(), setup);

        EXPECT_EQ(Describe(first.ending), "exited with status 0");
        EXPECT_EQ(first.err, expectedReport);
        EXPECT_TRUE(ReadBytes(file) == c.text.lf) << "the file was not given back its old bytes";
        EXPECT_TRUE(ReadBytes(backup) == c.text.lf) << "the backup does not hold the old bytes";
        EXPECT_EQ(NamesIn(place), (std::set<std::string>{"data.txt", "data.BAK"}));

        const RunResult second = RunEolmend({file}, capture.path(), setup);

        EXPECT_EQ(Describe(second.ending), "exited with status 0");
        const std::string after = ReadBytes(file);
        const bool old = after == c.text.lf;
        const bool converted = after == c.text.crLf && ReadBytes(backup) == c.text.lf;
        EXPECT_TRUE(old || converted)
            << "after the second run the file holds " << after.size()
            << " bytes: neither its old ones nor its conversion with the old ones backed up";
        EXPECT_EQ(NamesIn(place), (std::set<std::string>{"data.txt", "data.BAK"}));
    }
}

} // namespace
