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
    // Members are built in the order they are declared, so folder has to stay ahead of leftCopies,
    // which takes folder.folder, and context has to stay last, since it is built from the others.
    explicit HeldRun(platform::System& s)
        : system(s), folder(s.HoldFolder("")),
          leftCopies(s, folder.folder), context{s, folder, leftCopies, converted} {}
    // This body runs before the members are destroyed. A conversion that uses the run should be
    // gone by then, so the tests declare theirs after the run, which destroys it first.
    ~HeldRun() { system.ReleaseFolder(folder.folder); }

    platform::System& system;
    const platform::FolderResult folder;
    LeftCopies leftCopies;
    ConvertedFiles converted;
    const RunContext context;
};

// Each value stands for one call on FileConversion in the switch below, so a case can write its
// calls as data. EndForWantOfHandle also requires NoHandleLeft() to be true first.
enum class Step { Begin, FlushCopy, Rewrite, FlushFile, EndIt, EndForWantOfHandle };

struct Taken {
    Step step;
    Stage after;
};

// Each case prepares a.txt, arms its fault, makes its calls one by one and compares the stage
// after each. Only then does it look at the end, the error text and the files, so a wrong turn is
// reported at the step that took it.
TEST(FileConversion, EachStageMovesToTheNextOrToAnEndWithItsReports) {
    const std::string text = "one\ntwo\n";
    struct Case {
        const char* behaviour;
        const char* bytes; // null: no file; "/": a folder at the name
        // With `nth` 0 nothing fails, and `kind` and `error` are mere fillers.
        CallKind kind;
        int nth; // the call of `kind` that fails (0: none)
        Errc error;
        // Once the `nth` call has failed, each later write fails as well, so the old bytes cannot
        // be written back either.
        bool failEveryWrite;
        std::vector<Taken> steps;
        End end;
        bool converted; // else the file holds its old bytes
        bool backup;    // the old bytes are the backup
        bool copyLeft;  // the old bytes stay under a journal name
        // Whether standard error received anything at all; the wording is not compared.
        bool reported;
    };
    // The fault counts pick the step that fails. Flush 1 falls in FlushCopy, so the file is still
    // untouched and no backup is made. Flush 3 falls in FlushFile: FlushCopy and Rewrite still
    // reach CopyOnDisk and Rewritten, then the old bytes are put back and a.BAK is kept. Write 1
    // falls in Rewrite, as making the copy in Begin does not count as a write.
    const Case cases[] = {
        {"a text file goes through every stage",
         "one\ntwo\n",
         CallKind::Open,
         0,
         Errc::None,
         false,
         {{Step::Begin, Stage::Copied},
          {Step::FlushCopy, Stage::CopyOnDisk},
          {Step::Rewrite, Stage::Rewritten},
          {Step::FlushFile, Stage::FileOnDisk},
          {Step::EndIt, Stage::Ended}},
         End::Converted,
         true,
         true,
         false,
         false},
        {"an empty file's copy and file wait for no flush",
         "",
         CallKind::Open,
         0,
         Errc::None,
         false,
         {{Step::Begin, Stage::CopyOnDisk},
          {Step::Rewrite, Stage::FileOnDisk},
          {Step::EndIt, Stage::Ended}},
         End::Converted,
         true,
         true,
         false,
         false},
        {"a file that is not there ends at its open",
         nullptr,
         CallKind::Open,
         0,
         Errc::None,
         false,
         {{Step::Begin, Stage::Ended}},
         End::Failed,
         false,
         false,
         false,
         true},
        {"a folder at the name is passed over",
         "/",
         CallKind::Open,
         0,
         Errc::None,
         false,
         {{Step::Begin, Stage::Ended}},
         End::Passed,
         false,
         false,
         false,
         false},
        {"a conversion ended before its rewrite leaves the file and no backup",
         "one\ntwo\n",
         CallKind::Open,
         0,
         Errc::None,
         false,
         {{Step::Begin, Stage::Copied},
          {Step::FlushCopy, Stage::CopyOnDisk},
          {Step::EndIt, Stage::Ended}},
         End::Passed,
         false,
         false,
         false,
         false},
        {"a copy that cannot be flushed ends the conversion before any write",
         "one\ntwo\n",
         CallKind::Flush,
         1,
         Errc::Other,
         false,
         {{Step::Begin, Stage::Copied}, {Step::FlushCopy, Stage::Ended}},
         End::Failed,
         false,
         false,
         false,
         true},
        {"a write that fails gives the file back, and the copy is its backup",
         "one\ntwo\n",
         CallKind::Write,
         1,
         Errc::NoSpace,
         false,
         {{Step::Begin, Stage::Copied},
          {Step::FlushCopy, Stage::CopyOnDisk},
          {Step::Rewrite, Stage::FileOnDisk},
          {Step::EndIt, Stage::Ended}},
         End::Failed,
         false,
         true,
         false,
         true},
        {"a rewritten file that cannot be flushed is given back",
         "one\ntwo\n",
         CallKind::Flush,
         3,
         Errc::Other,
         false,
         {{Step::Begin, Stage::Copied},
          {Step::FlushCopy, Stage::CopyOnDisk},
          {Step::Rewrite, Stage::Rewritten},
          {Step::FlushFile, Stage::FileOnDisk},
          {Step::EndIt, Stage::Ended}},
         End::Failed,
         false,
         true,
         false,
         true},
        {"a file that can be neither finished nor given back keeps its copy",
         "one\ntwo\n",
         CallKind::Write,
         1,
         Errc::NoSpace,
         true,
         {{Step::Begin, Stage::Copied},
          {Step::FlushCopy, Stage::CopyOnDisk},
          {Step::Rewrite, Stage::FileOnDisk},
          {Step::EndIt, Stage::Ended}},
         End::CopyLeft,
         false,
         false,
         true,
         true},
        {"a file with no handle left for it waits for the scheduler's word",
         "one\ntwo\n",
         CallKind::Open,
         1,
         Errc::TooManyOpenFiles,
         false,
         {{Step::Begin, Stage::NotBegun}, {Step::EndForWantOfHandle, Stage::Ended}},
         End::Failed,
         false,
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        // The null test has to come first, because a std::string cannot be made from a null
        // pointer. An empty string is not null, so it still creates a file, of zero bytes.
        if (c.bytes && std::string(c.bytes) == "/")
            fs::create_directory("a.txt");
        else if (c.bytes)
            WriteBytes("a.txt", c.bytes);
        FaultSystem faults;
        // With volume flushes refused, the flush that `nth` picks does not depend on whether the
        // disk under the test folder can flush a whole volume.
        faults.AllowVolumeFlush(false);
        faults.FailNth(c.kind, c.nth, c.error);
        if (c.failEveryWrite)
            faults.ThenFailEvery(CallKind::Write);
        // The capture is declared outside the block below because its error text is read after the
        // block has ended.
        CaptureSystem capture(faults);
        std::string reports;
        {
            // Declared first in the block, so it is destroyed last: the conversion and then the
            // run are torn down while the capture is still the installed system.
            ScopedSystem installed(capture);
            HeldRun run(capture);
            FileConversion conversion;
            const ConversionPaths paths = PathsOf("a.txt", platform::AnsiLeadBytes());
            for (const Taken& taken : c.steps) {
                switch (taken.step) {
                case Step::Begin:
                    conversion.Begin(run.context, paths, testBuffers);
                    break;
                case Step::FlushCopy:
                    conversion.FlushCopy();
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
                    // NotBegun alone does not tell why Begin stopped, so the reason is checked
                    // before the conversion is ended for it.
                    ASSERT_TRUE(conversion.NoHandleLeft());
                    conversion.EndForWantOfHandle();
                    break;
                }
                // A wrong stage stops the test here, since the steps that follow count on the
                // stage before them. The casts make a failure print the stages as numbers.
                ASSERT_EQ(static_cast<int>(conversion.stage()), static_cast<int>(taken.after))
                    << "after step " << static_cast<int>(taken.step);
                // Checked both ways: no end is given while stages remain, and Ended never comes
                // without one.
                EXPECT_EQ(conversion.end() == End::None, taken.after != Stage::Ended);
            }
            EXPECT_EQ(static_cast<int>(conversion.end()), static_cast<int>(c.end));
            // Told while the capture is still installed, so that what it reports counts in the
            // check of standard error below.
            conversion.Tell();
        }
        // Counted after the block, when the conversion and the run have been destroyed and have
        // had their chance to close what they held.
        EXPECT_EQ(faults.OpenFiles(), 0u);
        EXPECT_EQ(!capture.error().empty(), c.reported) << capture.error();
        // The contents are compared only where a regular file was made. For "one\ntwo\n" the file
        // must hold either the converted text or exactly those old bytes, never a mixture.
        if (c.bytes && std::string(c.bytes) != "/") {
            const std::string old = c.bytes;
            EXPECT_TRUE(ReadBytes("a.txt") ==
                        (c.converted ? testing_support::ConvertedText(old) : old));
            EXPECT_EQ(Exists("a.BAK"), c.backup);
            if (c.backup) {
                EXPECT_TRUE(ReadBytes("a.BAK") == old);
            }
            // A copy that is not there reads as "<missing>", which differs from "", so the empty
            // file's case does not mistake an absent copy for an empty one.
            EXPECT_EQ(testing_support::LeftCopy("a.txt") == old, c.copyLeft);
        }
        // Stricter than the comparison above, and made for the missing file and the folder too: no
        // copy may remain, whatever it holds.
        if (!c.copyLeft) {
            EXPECT_EQ(testing_support::LeftCopy("a.txt"), "<missing>");
        }
    }
}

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
        const ConversionPaths paths = PathsOf("a.txt", platform::AnsiLeadBytes());
        conversion.Begin(run.context, paths, testBuffers);
        ASSERT_EQ(conversion.stage(), Stage::CopyOnDisk);
        // Written after Begin has copied zero bytes, so that copy no longer matches the file when
        // Rewrite starts.
        WriteBytes("a.txt", "grew\n");
        conversion.Rewrite(testBuffers);
        // In the table above an empty file goes straight to FileOnDisk here; this one now has
        // bytes, so it must stop at Rewritten and wait for FlushFile.
        EXPECT_EQ(conversion.stage(), Stage::Rewritten);
        conversion.FlushFile(testBuffers);
        conversion.End(testBuffers);
        EXPECT_EQ(conversion.end(), End::Converted);
    }
    EXPECT_EQ(ReadBytes("a.txt"), "grew\r\n");
    // The backup holds the grown bytes, not the empty contents that Begin saw.
    EXPECT_EQ(ReadBytes("a.BAK"), "grew\n");
    const std::vector<std::string>& events = recording.events();
    // Gives the position of the first such event, or events.size() if there is none, so a flush
    // that was never recorded fails the comparison below.
    const auto at = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_LT(at("flush a.txt"), at("rename to a.BAK")) << "named the backup of unflushed bytes";
}

} // namespace
