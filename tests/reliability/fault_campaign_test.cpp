// The fault campaign: a run over several files, failing one platform call
// per run, in turn every lock, backup copy, rename, open, read, write,
// length setting and close of the run, with each kind of error the system
// can give. After each run: one report for the failure, the run went on
// with the next names, no byte of any file is lost, and no file, temporary
// file or block is left behind.
#include "containers/pointer_array.h"
#include "convert/error_texts.h"
#include "tests/reliability/campaign_run.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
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
using testing_support::FaultSystem;
using testing_support::ScopedTempDir;

// The run's own list, as the program builds it.
RunOutcome RunWith(FaultSystem& faults) {
    return reliability::RunCampaign(faults, kFileNamesCapacity, kFileNamesGrowth);
}

// One run over the campaign files in a fresh folder, with the `nth` call of
// `kind` failed; the folder stays the working one while the object lives.
struct FaultedRun {
    FaultedRun(CallKind kind, int nth, Errc error) {
        reliability::WriteCampaignFiles();
        faults.FailNth(kind, nth, error);
        outcome = RunWith(faults);
    }

    ScopedTempDir dir;
    FaultSystem faults;
    RunOutcome outcome;
};

const char* KindName(CallKind kind) {
    static const char* const names[] = {"copy",         "open",       "read", "write",
                                        "close",        "set-length", "lock", "rename",
                                        "search start", "search step"};
    return names[static_cast<int>(kind)];
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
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

TEST(FaultCampaign, EveryFailedCallIsReportedAndLosesNoByte) {
    FaultSystem clean;
    {
        ScopedTempDir dir;
        reliability::WriteCampaignFiles();
        ASSERT_EQ(RunWith(clean).errorOutput, "");
        for (const CampaignFile& file : CampaignFiles())
            ASSERT_TRUE(FullyConverted(file, StateOf(file))) << file.name;
    }
    // Several pieces per file, so reads and writes in the middle fail too.
    ASSERT_GT(clean.Calls(CallKind::Read), 2 * static_cast<int>(CampaignFiles().size()));
    ASSERT_GT(clean.Calls(CallKind::Write), static_cast<int>(CampaignFiles().size()));

    const Errc errors[] = {Errc::NotFound, Errc::AccessDenied, Errc::TooManyOpenFiles,
                           Errc::NoSpace,  Errc::Other,        Errc::Unknown};
    int faultsInjected = 0;
    std::size_t reports = 0;
    std::size_t bytesLost = 0;
    for (CallKind kind : {CallKind::Lock, CallKind::Copy, CallKind::Rename, CallKind::Open,
                          CallKind::Read, CallKind::Write, CallKind::SetLength, CallKind::Close}) {
        for (int nth = 1; nth <= clean.Calls(kind); ++nth) {
            for (Errc error : errors) {
                SCOPED_TRACE(std::string(KindName(kind)) + " call " + std::to_string(nth) +
                             " fails with \"" + ErrorText(error, FailedCall::Other) + "\"");
                const FaultedRun run(kind, nth, error);
                const RunOutcome& outcome = run.outcome;
                ASSERT_TRUE(run.faults.Injected());
                ++faultsInjected;
                const std::size_t reported = CountOf(outcome.errorOutput, "\a\r\n");
                reports += reported;
                EXPECT_EQ(reported, 1u) << outcome.errorOutput;
                const std::string tail = ": " + ExpectedErrorText(kind, nth, error) + "\r\n";
                EXPECT_TRUE(outcome.errorOutput.ends_with(tail)) << outcome.errorOutput;

                int notConverted = 0;
                for (const CampaignFile& file : CampaignFiles()) {
                    const FileState state = StateOf(file);
                    const std::size_t lost = BytesLost(file, state);
                    EXPECT_EQ(lost, 0u) << file.name;
                    bytesLost += lost;
                    // Only a length that could not be set leaves old bytes
                    // after the new ones; that failure is told.
                    if (kind != CallKind::SetLength) {
                        EXPECT_TRUE(state.now == file.original ||
                                    file.converted.starts_with(state.now))
                            << file.name << " holds neither its old bytes nor the start of its new";
                    }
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
    std::printf("faults injected: %d, reports: %zu, bytes lost: %zu\n", faultsInjected, reports,
                bytesLost);
    EXPECT_EQ(reports, static_cast<std::size_t>(faultsInjected));
    EXPECT_EQ(bytesLost, 0u);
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
    ASSERT_EQ(clean.Calls(CallKind::SearchStart), 1);
    ASSERT_EQ(clean.Calls(CallKind::SearchStep), files)
        << "one step per name after the first, and the end";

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
