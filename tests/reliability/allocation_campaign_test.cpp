// The allocation campaign: a run in which each AllocBlock fails in turn:
// the list's slots, each name's block, and the search's own state and room
// for the names it found. A name that cannot be held is left out, which
// the run reports once, and its file is not touched; every other name is
// converted; nothing is kept.
#include "tests/reliability/campaign_run.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using reliability::CampaignFile;
using reliability::CampaignFiles;
using reliability::FullyConverted;
using reliability::RunOutcome;
using reliability::StateOf;
using testing_support::FaultSystem;
using testing_support::ScopedTempDir;

// A list that starts with room for two names and grows two at a time, so a
// run over the campaign's files also asks for its slots more than once.
constexpr std::int32_t kListCapacity = 2;
constexpr std::int32_t kListGrowth = 2;

RunOutcome RunFailingAllocation(int nth) {
    FaultSystem files; // fails nothing; counts the files left open
    // One file at a time: the run asks for no slots of a batch, so every
    // allocation is the name list's (the batches' own are the scheduler
    // suite's).
    files.AllowVolumeFlush(false);
    return reliability::RunCampaign(files, kListCapacity, kListGrowth, nth);
}

bool Untouched(const CampaignFile& file) {
    return testing_support::ReadBytes(file.name) == file.original &&
           !testing_support::Exists(file.backupName);
}

TEST(AllocationCampaign, ANameWithoutItsBlockIsLeftOutAndReportedAndEveryOtherIsConverted) {
    std::size_t requests = 0;
    {
        ScopedTempDir dir;
        reliability::WriteCampaignFiles();
        requests = RunFailingAllocation(0).blocksAsked;
        for (const CampaignFile& file : CampaignFiles())
            ASSERT_TRUE(FullyConverted(file, StateOf(file))) << file.name;
    }
    // The list's first slots, a block per name, and slots for growing.
    ASSERT_GT(requests, CampaignFiles().size() + 1);

    int leftOut = 0;
    int costNothing = 0;
    int costEveryName = 0;
    int folderNotHeld = 0;
    const int fileCount = static_cast<int>(CampaignFiles().size());
    const std::string listError = "\a\r\nFile List Error !\r\n: Not enough space\r\n";
    // A run whose folder cannot be held tells each file that it could not
    // back it up.
    std::string eachNotBackedUp;
    for (int i = 0; i < fileCount; ++i)
        eachNotBackedUp += "\a\r\nBackup File Error !\r\n: Not enough space\r\n";
    for (std::size_t nth = 1; nth <= requests; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
        ScopedTempDir dir;
        reliability::WriteCampaignFiles();
        const RunOutcome outcome = RunFailingAllocation(static_cast<int>(nth));

        EXPECT_EQ(outcome.openFiles, 0u);
        // Every block that was had, all but the failed one, came back.
        EXPECT_EQ(outcome.blocksGivenBack + 1, outcome.blocksAsked);
        int untouched = 0;
        for (const CampaignFile& file : CampaignFiles()) {
            const bool converted = FullyConverted(file, StateOf(file));
            EXPECT_TRUE(converted || Untouched(file)) << file.name;
            untouched += converted ? 0 : 1;
        }
        // A failure costs the name being added, or every name where the
        // search of the folder could not start or the folder could not be
        // held, or nothing.
        EXPECT_TRUE(untouched == 0 || untouched == 1 || untouched == fileCount) << untouched;
        costNothing += untouched == 0 ? 1 : 0;
        costEveryName += untouched == fileCount ? 1 : 0;
        if (untouched == fileCount && outcome.errorOutput == eachNotBackedUp)
            ++folderNotHeld;
        else
            EXPECT_EQ(outcome.errorOutput, untouched == 0 ? "" : listError);
        leftOut += untouched;
    }
    // Without its first slots the list starts empty and grows when the
    // first name comes. The one search of the folder, for the run's names
    // and the stopped runs' copies, holds its state in a block: one that
    // cannot start lists none. On Windows the held folder is a block of its
    // own too (elsewhere it is a descriptor), and a run that cannot hold it
    // converts nothing.
    const bool ownSearch = std::filesystem::path::preferred_separator == '/';
    EXPECT_EQ(costNothing, 1);
    EXPECT_EQ(costEveryName, ownSearch ? 1 : 2);
    EXPECT_EQ(folderNotHeld, ownSearch ? 0 : 1);
    std::printf("allocations failed: %zu, names left out: %d\n", requests, leftOut);
}

} // namespace
