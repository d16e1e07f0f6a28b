// One file's conversion driven stage by stage, on real files in a fresh
// folder: the stage each step moves it to, how it ends, and what it leaves.
#include "run/file_conversion.h"
#include "tests/support/capture_system.h"
#include "tests/support/converted_text.h"
#include "tests/support/fault_system.h"
#include "tests/support/recording_system.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Errc;
using testing_support::CallKind;
using testing_support::CaptureSystem;
using testing_support::Exists;
using testing_support::FaultSystem;
using testing_support::ReadBytes;
using testing_support::RecordingSystem;
using testing_support::ScopedSystem;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;
using Stage = ConversionStage;
using End = ConversionEnd;

// The buffers this suite lends, as a run lends its own.
ConversionBuffers testBuffers;

// What a run holds for its conversions, over the working folder.
struct HeldRun {
    // Members are initialised in the order they are declared, whatever the order here: the folder
    // is held before the journals are looked for in it, and the context comes last because it is
    // built from the other four.
    explicit HeldRun(platform::System& s)
        : system(s), folder(s.HoldFolder("")),
          journals(s, folder.folder), context{s, folder, journals, converted} {}
    // Gives back the folder held by the constructor. The tests let this run at the end of an inner
    // block, before they count the files still open.
    ~HeldRun() { system.ReleaseFolder(folder.folder); }

    // Borrowed, not owned: the destructor still calls it, so the system must outlive this object.
    platform::System& system;
    const platform::FolderResult folder;
    FoundJournals journals;
    ConvertedFiles converted;
    const RunContext context;
};

// One value for each call that a test can make on a FileConversion; the switches in the tests turn
// a value into its call.
enum class Step {
    Begin,
    FlushCopyBytes,
    FlushFolder, // the folder flushed, then told to the conversion
    Rewrite,
    FlushFile,
    EndIt,
    EndForWantOfHandle,
};

// A step and the stage it must leave the conversion at. The stage is checked after each step, so a
// wrong turn shows at the step that made it.
struct Taken {
    Step step;
    Stage after;
};

// Where a conversion leaves the file's old bytes.
enum class OldBytes {
    InTheBackup,        // the file holds its conversion
    InTheFile,          // and nowhere else: no backup was made
    InTheFileAndBackup, // a rewrite given back; its copy became the backup
    InTheJournal,       // only: the file could not be given back
    Nowhere,            // there was no file
};

// The call that fails: the `nth` of `kind` (0: none), and every write after
// it where `everyWriteAfter` says so.
struct Fault {
    // Means nothing while `nth` is 0, so a case with no fault can leave the whole struct empty.
    CallKind kind = CallKind::Open;
    // Counted from 1 over the whole conversion, among calls of `kind` alone. In the cases below
    // flush 1 is the copy's bytes, flush 2 the folder and flush 3 the rewritten file.
    int nth = 0;
    Errc error = Errc::None;
    bool everyWriteAfter = false;
};

// Each case builds a file, sets at most one fault, takes its steps and then compares the end, the
// reports and the files left with what it names.
TEST(FileConversion, EachStageMovesToTheNextOrToAnEndWithItsReports) {
    struct Case {
        const char* behaviour;
        const char* bytes; // null: no file; "/": a folder at the name
        Fault fault;
        // Taken in order; the last must reach Stage::Ended, since the end is compared after it.
        std::vector<Taken> steps;
        End end;
        OldBytes oldBytes;
        // Whether anything at all must reach standard error; the wording is not compared here.
        bool reported;
    };
    // The full path of a file with bytes in it, one stage for each step.
    const std::vector<Taken> everyStage = {
        {Step::Begin, Stage::Copied},           {Step::FlushCopyBytes, Stage::CopyBytesOnDisk},
        {Step::FlushFolder, Stage::CopyOnDisk}, {Step::Rewrite, Stage::Rewritten},
        {Step::FlushFile, Stage::FileOnDisk},   {Step::EndIt, Stage::Ended}};
    // The steps up to a copy that is safely on disk, shared by the cases that part ways at the
    // rewrite or after it.
    const std::vector<Taken> copyOnDisk = {{Step::Begin, Stage::Copied},
                                           {Step::FlushCopyBytes, Stage::CopyBytesOnDisk},
                                           {Step::FlushFolder, Stage::CopyOnDisk}};
    // Takes `first` by value, so the shared steps stay as they are: copyOnDisk has three steps,
    // and adding EndIt to it gives a new list of four.
    const auto then = [](std::vector<Taken> first, std::initializer_list<Taken> rest) {
        first.insert(first.end(), rest);
        return first;
    };
    // Write 1 fails in Rewrite and not in the copying, as the steps before it still succeed. With
    // that write alone failing the file can be given back; with every later write failing too it
    // cannot, and the stage is JournalNeeded.
    const Case cases[] = {
        {"a text file goes through every stage",
         "one\ntwo\n",
         {},
         everyStage,
         End::Converted,
         OldBytes::InTheBackup,
         false},
        {"an empty file's copy and file wait for no flush",
         "",
         {},
         {{Step::Begin, Stage::CopyOnDisk},
          {Step::Rewrite, Stage::FileOnDisk},
          {Step::EndIt, Stage::Ended}},
         End::Converted,
         OldBytes::InTheBackup,
         false},
        {"a file that is not there ends at its open",
         nullptr,
         {},
         {{Step::Begin, Stage::Ended}},
         End::Failed,
         OldBytes::Nowhere,
         true},
        {"a folder at the name is passed over",
         "/",
         {},
         {{Step::Begin, Stage::Ended}},
         End::Passed,
         OldBytes::Nowhere,
         false},
        {"a conversion ended before its rewrite leaves the file and no backup",
         "one\ntwo\n",
         {},
         then(copyOnDisk, {{Step::EndIt, Stage::Ended}}),
         End::Passed,
         OldBytes::InTheFile,
         false},
        {"a copy whose bytes cannot be flushed ends the conversion before any write",
         "one\ntwo\n",
         {CallKind::Flush, 1, Errc::Other},
         {{Step::Begin, Stage::Copied}, {Step::FlushCopyBytes, Stage::Ended}},
         End::Failed,
         OldBytes::InTheFile,
         true},
        {"a copy whose name cannot be flushed ends the conversion before any write",
         "one\ntwo\n",
         {CallKind::Flush, 2, Errc::Other},
         {{Step::Begin, Stage::Copied},
          {Step::FlushCopyBytes, Stage::CopyBytesOnDisk},
          {Step::FlushFolder, Stage::Ended}},
         End::Failed,
         OldBytes::InTheFile,
         true},
        {"a write that fails gives the file back, and the copy is its backup",
         "one\ntwo\n",
         {CallKind::Write, 1, Errc::NoSpace},
         then(copyOnDisk, {{Step::Rewrite, Stage::GivenBack}, {Step::EndIt, Stage::Ended}}),
         End::Failed,
         OldBytes::InTheFileAndBackup,
         true},
        {"a rewritten file that cannot be flushed is given back",
         "one\ntwo\n",
         {CallKind::Flush, 3, Errc::Other},
         then(copyOnDisk, {{Step::Rewrite, Stage::Rewritten},
                           {Step::FlushFile, Stage::GivenBack},
                           {Step::EndIt, Stage::Ended}}),
         End::Failed,
         OldBytes::InTheFileAndBackup,
         true},
        {"a file that can be neither finished nor given back keeps its journal",
         "one\ntwo\n",
         {CallKind::Write, 1, Errc::NoSpace, true},
         then(copyOnDisk, {{Step::Rewrite, Stage::JournalNeeded}, {Step::EndIt, Stage::Ended}}),
         End::CopyLeft,
         OldBytes::InTheJournal,
         true},
        {"a file with no handle left for it waits for the scheduler's word",
         "one\ntwo\n",
         {CallKind::Open, 1, Errc::TooManyOpenFiles},
         {{Step::Begin, Stage::WantsHandle}, {Step::EndForWantOfHandle, Stage::Ended}},
         End::Failed,
         OldBytes::InTheFile,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A new folder for each case, so that a backup or journal left by one case is not found by
        // the next.
        ScopedTempDir dir;
        if (c.bytes && std::string(c.bytes) == "/")
            fs::create_directory("a.txt");
        else if (c.bytes)
            WriteBytes("a.txt", c.bytes);
        FaultSystem faults;
        // The fault numbers rely on the copy, the folder and the file being flushed one by one,
        // which a flush of the whole volume would upset.
        faults.AllowVolumeFlush(false);
        faults.FailNth(c.fault.kind, c.fault.nth, c.fault.error);
        // Makes the writes that would give the file back fail as well, not just the first one of
        // the rewrite.
        if (c.fault.everyWriteAfter)
            faults.ThenFailEvery(CallKind::Write);
        // Outside the fault system, so that a report to standard error neither adds to the counted
        // writes nor fails with them.
        CaptureSystem capture(faults);
        {
            // The block ends before the checks below, so the conversion, the held folder and the
            // installed system are all gone by then.
            ScopedSystem installed(capture);
            HeldRun run(capture);
            // Declared after `run` and so destroyed before it, while the context it was begun with
            // still exists.
            FileConversion conversion;
            const ConversionNames names = NamesOf("a.txt", platform::AnsiLeadBytes());
            for (const Taken& taken : c.steps) {
                switch (taken.step) {
                case Step::Begin:
                    conversion.Begin(run.context, names, testBuffers);
                    break;
                case Step::FlushCopyBytes:
                    conversion.FlushCopyBytes();
                    break;
                case Step::FlushFolder:
                    // The flush is made first, by the caller, and only its result is handed over.
                    // A failed one ends the conversion, as the case with flush 2 shows.
                    conversion.CopyOnDiskByFolder(capture.FlushDirectory(run.folder.folder));
                    break;
                case Step::Rewrite:
                    conversion.Rewrite(testBuffers);
                    break;
                case Step::FlushFile:
                    conversion.FlushFile(testBuffers);
                    break;
                case Step::EndIt:
                    conversion.End(testBuffers);
                    break;
                case Step::EndForWantOfHandle:
                    conversion.EndForWantOfHandle();
                    break;
                }
                // Compared by name so that a failure is readable. It must stop the test: the steps
                // left would be taken from the wrong stage, and a step out of turn can end the
                // process.
                ASSERT_STREQ(NameOf(conversion.stage()), NameOf(taken.after))
                    << "after step " << static_cast<int>(taken.step);
                // Checked both ways: no end may be given before Stage::Ended, and one must be
                // given once it is reached.
                EXPECT_EQ(conversion.end() == End::None, taken.after != Stage::Ended);
            }
            EXPECT_EQ(static_cast<int>(conversion.end()), static_cast<int>(c.end));
            // Comes after the end is settled and while the capture is still installed, so that the
            // reports are in capture.error() when it is read below.
            conversion.Tell();
        }
        EXPECT_EQ(faults.OpenFiles(), 0u);
        EXPECT_EQ(!capture.error().empty(), c.reported) << capture.error();
        // Must come before `old` is made: c.bytes is null where there was no file, and a
        // std::string cannot be built from null.
        if (c.oldBytes == OldBytes::Nowhere)
            continue;
        const std::string old = c.bytes;
        // For InTheFileAndBackup this is false, `backup` true and `journal` false, so a.txt and
        // a.BAK must both hold the old bytes.
        const bool converted = c.oldBytes == OldBytes::InTheBackup;
        const bool backup = converted || c.oldBytes == OldBytes::InTheFileAndBackup;
        const bool journal = c.oldBytes == OldBytes::InTheJournal;
        // A file that could not be given back may hold any part of either text, so only its
        // journal is compared.
        if (!journal) {
            EXPECT_TRUE(ReadBytes("a.txt") ==
                        (converted ? testing_support::ConvertedText(old) : old));
        }
        EXPECT_EQ(Exists("a.BAK"), backup);
        if (backup) {
            EXPECT_TRUE(ReadBytes("a.BAK") == old);
        }
        // The marker for no journal differs from an empty string, so an empty file's journal left
        // behind would still be noticed.
        EXPECT_EQ(testing_support::JournalBytes("a.txt"), journal ? old : "<missing>");
    }
}

// Every step taken out of turn ends the conversion as a failure that leaves
// the file its old bytes: where tests are built the process ends at once,
// elsewhere the conversion is ended so. Each step is tried at a stage it is
// not for, with a handler in place of the one that ends the process.
TEST(FileConversion, AStepOutOfTurnEndsTheConversionAndTheFileKeepsItsOldBytes) {
    struct Case {
        const char* behaviour;
        // Each must be in turn, which is checked before the wrong step is tried.
        std::vector<Step> before; // taken in turn
        Step outOfTurn;
        End end;
    };
    // Two cases go wrong before any rewrite and need only leave the file alone; those that have
    // taken Rewrite must also bring the old bytes back.
    const Case cases[] = {
        {"a rewrite before the copy is on disk", {Step::Begin}, Step::Rewrite, End::Failed},
        {"the end of a file rewritten but not on disk",
         {Step::Begin, Step::FlushCopyBytes, Step::FlushFolder, Step::Rewrite},
         Step::EndIt,
         End::Failed},
        {"a folder flush told to a copy whose bytes are not on disk",
         {Step::Begin},
         Step::FlushFolder,
         End::Failed},
        {"a second rewrite",
         {Step::Begin, Step::FlushCopyBytes, Step::FlushFolder, Step::Rewrite},
         Step::Rewrite,
         End::Failed},
        {"a flush of the file before its rewrite", {Step::Begin}, Step::FlushFile, End::Failed},
    };
    // Static so that the handler can count in it without a capture.
    static int outOfTurn = 0;
    const OutOfTurnHandler was =
        SetOutOfTurnHandler([](ConversionStep, ConversionStage) { ++outOfTurn; });
    // With the newline added below the file has 200,001 bytes. Left converted it would end in \r\n
    // and have 200,002, so the comparison at the end would fail.
    const std::string old(200000, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        WriteBytes("a.txt", old + "\n");
        // No call is set to fail, so the step out of turn is the sole cause of the failure.
        FaultSystem faults;
        faults.AllowVolumeFlush(false);
        CaptureSystem capture(faults);
        // The count is static and would otherwise carry over from the case before.
        outOfTurn = 0;
        {
            ScopedSystem installed(capture);
            HeldRun run(capture);
            FileConversion conversion;
            const ConversionNames names = NamesOf("a.txt", platform::AnsiLeadBytes());
            const auto take = [&](Step step) {
                switch (step) {
                case Step::Begin:
                    return conversion.Begin(run.context, names, testBuffers);
                case Step::FlushCopyBytes:
                    return conversion.FlushCopyBytes();
                case Step::FlushFolder:
                    return conversion.CopyOnDiskByFolder(capture.FlushDirectory(run.folder.folder));
                case Step::Rewrite:
                    return conversion.Rewrite(testBuffers);
                case Step::FlushFile:
                    return conversion.FlushFile(testBuffers);
                case Step::EndIt:
                    return conversion.End(testBuffers);
                case Step::EndForWantOfHandle:
                    return conversion.EndForWantOfHandle();
                }
            };
            for (const Step step : c.before)
                take(step);
            // Had an earlier step already called the handler, the count below would no longer
            // speak for the step under test.
            ASSERT_EQ(outOfTurn, 0) << "a step in turn was taken for one out of it";
            take(c.outOfTurn);
            // Exactly one call: ending the conversion must not itself count as another step out of
            // turn.
            EXPECT_EQ(outOfTurn, 1);
            EXPECT_EQ(conversion.stage(), Stage::Ended);
            EXPECT_EQ(static_cast<int>(conversion.end()), static_cast<int>(c.end));
            conversion.Tell();
        }
        EXPECT_EQ(faults.OpenFiles(), 0u);
        // The same text in every case, and once only: the report does not depend on which step was
        // wrong or how far the conversion had come.
        EXPECT_EQ(capture.error(), "\a\r\nBackup File Error !\r\n: Invalid argument\r\n");
        EXPECT_TRUE(ReadBytes("a.txt") == old + "\n") << "the file lost its old bytes";
        // Unlike a rewrite given back after a failed write, whose copy becomes a.BAK, this end
        // leaves no backup even where a copy was on disk.
        EXPECT_FALSE(Exists("a.BAK"));
        EXPECT_EQ(testing_support::JournalBytes("a.txt"), "<missing>");
    }
    // The death test below needs a handler that ends the process, not the one that counts.
    SetOutOfTurnHandler(was);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// Where tests are built, a step out of turn ends the process, as an
// assertion does, saying which step was taken at which stage.
TEST(FileConversion, AStepOutOfTurnEndsATestBuildAtOnce) {
    ScopedTempDir dir;
    // Must not be empty: an empty file's copy is at CopyOnDisk right after Begin, and the Rewrite
    // would then be in turn.
    WriteBytes("a.txt", "one\n");
    EXPECT_DEATH(
        {
            HeldRun run(platform::Current());
            FileConversion conversion;
            const ConversionNames names = NamesOf("a.txt", platform::AnsiLeadBytes());
            conversion.Begin(run.context, names, testBuffers);
            conversion.Rewrite(testBuffers);
        },
        "step Rewrite taken out of turn, at stage Copied");
}
#endif

// An empty file needs no flush, its copy none either; but one written to
// between its copy and its rewrite is copied again, and then it and its new
// copy are bytes to put on disk before the copy becomes the backup.
TEST(FileConversion, AnEmptyFileThatGrowsBeforeItsRewriteWaitsForItsFlush) {
    ScopedTempDir dir;
    WriteBytes("a.txt", "");
    FaultSystem faults;
    faults.AllowVolumeFlush(false);
    RecordingSystem recording(faults);
    ScopedSystem installed(recording);
    {
        HeldRun run(recording);
        FileConversion conversion;
        const ConversionNames names = NamesOf("a.txt", platform::AnsiLeadBytes());
        conversion.Begin(run.context, names, testBuffers);
        ASSERT_EQ(conversion.stage(), Stage::CopyOnDisk);
        // Written behind the conversion's back, so the empty copy made by Begin no longer matches
        // the file.
        WriteBytes("a.txt", "grew\n");
        conversion.Rewrite(testBuffers);
        // A file still empty would go straight to FileOnDisk here; Rewritten shows that there are
        // now bytes to flush.
        EXPECT_EQ(conversion.stage(), Stage::Rewritten);
        conversion.FlushFile(testBuffers);
        conversion.End(testBuffers);
        EXPECT_EQ(conversion.end(), End::Converted);
    }
    EXPECT_EQ(ReadBytes("a.txt"), "grew\r\n");
    // The grown bytes before conversion, not the empty copy that Begin made.
    EXPECT_EQ(ReadBytes("a.BAK"), "grew\n");
    const std::vector<std::string>& events = recording.events();
    // Gives the place of the first such event, or the number of events if there is none. A flush
    // that never happened therefore counts as the latest and fails the comparison below.
    const auto at = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_LT(at("flush a.txt"), at("rename to a.BAK")) << "named the backup of unflushed bytes";
}

} // namespace
