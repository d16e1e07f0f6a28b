// The fault campaign: a run over several files, failing one platform call
// per run, in turn every lock, copy, rename, open, read, write, length
// setting, flush and close of the run, with each kind of error the system
// can give. After each run: one report for the failure, the run went on
// with the next names, every file holds its old bytes or its converted
// ones (with its old bytes in its backup), and no file, copy or block is
// left behind. Where the giving back of a failed rewrite fails too, the
// copy of the file's old bytes is left whole for the next run.
#include "containers/pointer_array.h"
#include "reports/error_texts.h"
#include "tests/reliability/campaign_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using platform::Errc;
using reliability::CampaignFile;
using reliability::CampaignFiles;
using reliability::FileState;
using reliability::FullyConverted;
using reliability::RunOutcome;
using reliability::StateOf;
using testing_support::CallKind;
using testing_support::CountOf;
using testing_support::FaultSystem;
using testing_support::ScopedTempDir;

// The run's own list, as the program builds it.
RunOutcome RunWith(FaultSystem& faults) {
    return reliability::RunCampaign(faults, kFileNamesCapacity, kFileNamesGrowth);
}

// One run over the campaign files in a fresh folder, with the `nth` call of
// `kind` failed; the folder stays the working one while the object lives.
struct FaultedRun {
    FaultedRun(CallKind kind, int nth, Errc error, bool namedCopies = false) {
        reliability::WriteCampaignFiles();
        if (namedCopies)
            faults.MakeNamedCopies();
        faults.FailNth(kind, nth, error);
        outcome = RunWith(faults);
    }

    ScopedTempDir dir;
    FaultSystem faults;
    RunOutcome outcome;
};

const char* KindName(CallKind kind) {
    static const char* const names[] = {"copy",  "open",         "read",       "write",
                                        "close", "set-length",   "lock",       "rename",
                                        "flush", "search start", "search step"};
    return names[static_cast<int>(kind)];
}

bool IsCampaignFileOrBackup(const std::string& name) {
    for (const CampaignFile& file : CampaignFiles())
        if (name == file.name || name == file.backupName)
            return true;
    return false;
}

std::size_t CommonPrefixLength(const std::string& a, const std::string& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// The file's bytes are safe when the file holds them converted or as they
// were, or the backup holds them whole; else the bytes that were lost.
std::size_t BytesLost(const CampaignFile& file, const FileState& state) {
    if (state.now == file.converted || state.now == file.original || state.backup == file.original)
        return 0;
    return file.original.size() - CommonPrefixLength(state.backup, file.original);
}

// The text the user reads for `error` from the failing call. A close is the
// backup's (odd calls: it is closed first) or the rewritten file's, which
// may lose written bytes and so is reported as a write, as is a failure to
// set the rewritten file's length.
std::string ExpectedErrorText(CallKind kind, int nth, Errc error) {
    const bool asWrite = kind == CallKind::Write || kind == CallKind::SetLength ||
                         (kind == CallKind::Close && nth % 2 == 0);
    return ErrorText(error, asWrite ? FailedCall::Write : FailedCall::Other);
}

// Every call of a run fails in turn, with each error, where copies are made
// unnamed and where they are made at their journal name (FAT, exFAT, NTFS).
class EveryFailedCall : public testing::TestWithParam<bool> {};

TEST_P(EveryFailedCall, IsReportedAndLosesNoByte) {
    const bool namedCopies = GetParam();
    FaultSystem clean;
    if (namedCopies)
        clean.MakeNamedCopies();
    {
        ScopedTempDir dir;
        reliability::WriteCampaignFiles();
        ASSERT_EQ(RunWith(clean).errorOutput, "");
        for (const CampaignFile& file : CampaignFiles())
            ASSERT_TRUE(FullyConverted(file, StateOf(file))) << file.name;
    }
    // Several pieces per file, so reads and writes in the middle fail too
    // (a piece that is the same converted is not written).
    ASSERT_GT(clean.Calls(CallKind::Read), 2 * static_cast<int>(CampaignFiles().size()));
    ASSERT_GT(clean.Calls(CallKind::Write), 3);

    const Errc errors[] = {Errc::NotFound, Errc::AccessDenied, Errc::TooManyOpenFiles,
                           Errc::NoSpace,  Errc::Other,        Errc::Unknown};
    int faultsInjected = 0;
    std::size_t reports = 0;
    std::size_t bytesLost = 0;
    int retries = 0;
    for (CallKind kind :
         {CallKind::Lock, CallKind::Copy, CallKind::Rename, CallKind::Open, CallKind::Read,
          CallKind::Write, CallKind::SetLength, CallKind::Flush, CallKind::Close}) {
        for (int nth = 1; nth <= clean.Calls(kind); ++nth) {
            for (Errc error : errors) {
                SCOPED_TRACE(std::string(KindName(kind)) + " call " + std::to_string(nth) +
                             " fails with \"" + ErrorText(error, FailedCall::Other) + "\"");
                const FaultedRun run(kind, nth, error, namedCopies);
                const RunOutcome& outcome = run.outcome;
                ASSERT_TRUE(run.faults.Injected());
                ++faultsInjected;
                const std::size_t reported = CountOf(outcome.errorOutput, "\a\r\n");
                // A run that works on several files at once and runs out of
                // handles for the next one (to open it, or to make its
                // copy) finishes those and tries again.
                const bool triedAgain = reported == 0 && error == Errc::TooManyOpenFiles &&
                                        (kind == CallKind::Open || kind == CallKind::Copy);
                if (triedAgain) {
                    ++retries;
                    for (const CampaignFile& file : CampaignFiles())
                        EXPECT_TRUE(FullyConverted(file, StateOf(file))) << file.name;
                } else {
                    reports += reported;
                    EXPECT_EQ(reported, 1u) << outcome.errorOutput;
                    const std::string tail = ": " + ExpectedErrorText(kind, nth, error) + "\r\n";
                    // A flush is a copy's (told as the copy's failure) or
                    // the rewritten file's (told as a write).
                    const std::string asWrite =
                        std::string(": ") + ErrorText(error, FailedCall::Write) + "\r\n";
                    EXPECT_TRUE(outcome.errorOutput.ends_with(tail) ||
                                (kind == CallKind::Flush && outcome.errorOutput.ends_with(asWrite)))
                        << outcome.errorOutput;
                }

                int notConverted = 0;
                for (const CampaignFile& file : CampaignFiles()) {
                    const FileState state = StateOf(file);
                    const std::size_t lost = BytesLost(file, state);
                    EXPECT_EQ(lost, 0u) << file.name;
                    bytesLost += lost;
                    // A failed rewrite is given back whole.
                    EXPECT_TRUE(state.now == file.original || FullyConverted(file, state))
                        << file.name << " holds neither its old bytes nor its converted ones";
                    notConverted += FullyConverted(file, state) ? 0 : 1;
                }
                // Only the file that met the failure may be left unconverted.
                EXPECT_LE(notConverted, 1);
                for (const auto& entry : std::filesystem::directory_iterator("."))
                    EXPECT_TRUE(IsCampaignFileOrBackup(entry.path().filename().string()))
                        << entry.path() << " was left behind";
                EXPECT_EQ(outcome.openFiles, 0u);
                EXPECT_EQ(outcome.blocksGivenBack, outcome.blocksAsked);
            }
        }
    }
    std::printf("faults injected: %d, reports: %zu, tried again: %d, bytes lost: %zu\n",
                faultsInjected, reports, retries, bytesLost);
    EXPECT_EQ(reports + static_cast<std::size_t>(retries),
              static_cast<std::size_t>(faultsInjected));
    EXPECT_EQ(bytesLost, 0u);
}

INSTANTIATE_TEST_SUITE_P(FaultCampaign, EveryFailedCall, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CopiesMadeAtTheirName"
                                                           : "CopiesAsTheSystemMakesThem");
                         });

// A failed read, write or length, after which every write fails, so that
// giving the file back fails too: the file may be left part written, but
// its old bytes stay whole in their copy under its own name, and the next
// run gives the file back from it and converts it, leaving no copy behind.
TEST(FaultCampaign, WhereGivingBackFailsTooTheNextRunGivesTheFileBack) {
    FaultSystem clean;
    {
        ScopedTempDir dir;
        reliability::WriteCampaignFiles();
        ASSERT_EQ(RunWith(clean).errorOutput, "");
    }
    for (CallKind kind : {CallKind::Read, CallKind::Write, CallKind::SetLength}) {
        for (int nth = 1; nth <= clean.Calls(kind); ++nth) {
            SCOPED_TRACE(std::string(KindName(kind)) + " call " + std::to_string(nth) +
                         " fails, and so does every write from then on");
            ScopedTempDir dir;
            reliability::WriteCampaignFiles();
            FaultSystem faults;
            faults.FailNth(kind, nth, Errc::NoSpace);
            faults.ThenFailEvery(CallKind::Write);
            const RunOutcome first = RunWith(faults);
            ASSERT_TRUE(faults.Injected());
            EXPECT_GE(CountOf(first.errorOutput, "\a\r\n"), 1u);
            std::set<std::string> convertedFirst;
            for (const CampaignFile& file : CampaignFiles()) {
                const FileState state = StateOf(file);
                if (FullyConverted(file, state))
                    convertedFirst.insert(file.name);
                const bool copyWhole = testing_support::JournalBytes(file.name) == file.original;
                EXPECT_TRUE(state.now == file.original || FullyConverted(file, state) || copyWhole)
                    << file.name << ": its old bytes are lost";
            }
            FaultSystem none;
            const RunOutcome second = RunWith(none);
            EXPECT_EQ(second.errorOutput, "");
            // A file converted twice has its converted bytes in its backup.
            for (const CampaignFile& file : CampaignFiles()) {
                const FileState state = StateOf(file);
                if (convertedFirst.count(file.name))
                    EXPECT_EQ(state.now, file.converted) << file.name;
                else
                    EXPECT_TRUE(FullyConverted(file, state)) << file.name;
            }
            for (const auto& entry : std::filesystem::directory_iterator("."))
                EXPECT_TRUE(IsCampaignFileOrBackup(entry.path().filename().string()))
                    << entry.path() << " was left behind";
        }
    }
}

// The search itself can fail, at its start or at any later step. The names
// listed until then are converted and the others left untouched, and
// nothing is reported but a want of memory, which did leave names out.
TEST(FaultCampaign, ASearchThatFailsHalfWayConvertsTheNamesItListedAndReportsNothingFalse) {
    FaultSystem clean;
    {
        ScopedTempDir dir;
        reliability::WriteCampaignFiles();
        ASSERT_EQ(RunWith(clean).errorOutput, "");
    }
    const int files = static_cast<int>(CampaignFiles().size());
    ASSERT_EQ(clean.Calls(CallKind::SearchStart), 1)
        << "one read of the held folder, for the names and the copies that stopped runs left";
    ASSERT_EQ(clean.Calls(CallKind::SearchStep), files)
        << "one step per name after the first, and the end; no copy was left";

    const Errc errors[] = {Errc::NotFound, Errc::AccessDenied, Errc::NoMemory, Errc::Other};
    for (CallKind kind : {CallKind::SearchStart, CallKind::SearchStep}) {
        for (int nth = 1; nth <= clean.Calls(kind); ++nth) {
            for (Errc error : errors) {
                SCOPED_TRACE(std::string(KindName(kind)) + " " + std::to_string(nth) +
                             " fails with \"" + ErrorText(error, FailedCall::Other) + "\"");
                const FaultedRun run(kind, nth, error);
                const RunOutcome& outcome = run.outcome;
                ASSERT_TRUE(run.faults.Injected());
                EXPECT_EQ(outcome.errorOutput,
                          error == Errc::NoMemory
                              ? "\a\r\nFile List Error !\r\n: Not enough space\r\n"
                              : "");
                const int listed = kind == CallKind::SearchStart ? 0 : nth;
                for (int i = 0; i < files; ++i) {
                    const CampaignFile& file = CampaignFiles()[static_cast<std::size_t>(i)];
                    const FileState state = StateOf(file);
                    if (i < listed)
                        EXPECT_TRUE(FullyConverted(file, state)) << file.name;
                    else
                        EXPECT_TRUE(state.now == file.original &&
                                    !testing_support::Exists(file.backupName))
                            << file.name;
                }
                EXPECT_EQ(outcome.openFiles, 0u);
                EXPECT_EQ(outcome.blocksGivenBack, outcome.blocksAsked);
            }
        }
    }
}

} // namespace
