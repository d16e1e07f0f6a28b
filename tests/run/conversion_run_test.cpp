// A run over several files, on real files in a fresh folder: the order in
// which copies, files and names reach stable storage, batches against one
// file at a time, interrupts, second names, another program's lock, and
// the copies that a stopped run leaves for the next one.
#include "run/conversion_run.h"
#include "tests/run/locked_file.h"
#include "tests/run/numbered_files.h"
#include "tests/support/capture_system.h"
#include "tests/support/converted_text.h"
#include "tests/support/fault_system.h"
#include "tests/support/recording_system.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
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

// Reads give at most this many bytes, so a file of a few KiB comes in
// several pieces.
constexpr std::int32_t kPiece = 4096;

// `count` lines of `width` letters ended by LF.
std::string Lines(int count, int width) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text +=
            std::string(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26)) + "\n";
    return text;
}

std::map<std::string, std::string> FolderContents() {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator("."))
        contents[entry.path().filename().string()] = ReadBytes(entry.path());
    return contents;
}

struct RunResult {
    std::string error;
    std::size_t openFiles = 0;
};

// One run over `names` through `faults` (reads of kPiece bytes at most).
RunResult RunOver(const std::vector<std::string>& names, FaultSystem& faults,
                  platform::System* above = nullptr) {
    faults.LimitReads(kPiece);
    CaptureSystem capture(above ? *above : faults);
    {
        ScopedSystem installed(capture);
        ConversionRun run("");
        for (const std::string& name : names)
            run.Convert(name.c_str());
        run.Finish();
    }
    platform::RequestInterruptForTest(false);
    return {capture.error(), faults.OpenFiles()};
}

std::size_t IndexOf(const std::vector<std::string>& events, const std::string& event,
                    std::size_t from = 0) {
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i] == event)
            return i;
    return events.size();
}

// Whether a flush of the volume begun after `from` was over before `to`:
// one begun and awaited in turn, or one made at once.
bool VolumeFlushedBetween(const std::vector<std::string>& events, std::size_t from,
                          std::size_t to) {
    const std::size_t begun = IndexOf(events, "begin volume flush", from);
    if (begun < to)
        return IndexOf(events, "flush volume", begun) < to;
    return IndexOf(events, "flush volume", from) < to;
}

// Whether, between `from` and `to`, the copy of `name` was put on stable
// storage with its name: the whole volume flushed, or the copy and then
// its folder.
bool CopyFlushedBetween(const std::vector<std::string>& events, const std::string& name,
                        std::size_t from, std::size_t to) {
    if (VolumeFlushedBetween(events, from, to))
        return true;
    const std::size_t copy = IndexOf(events, "flush copy of " + name, from);
    return copy < to && IndexOf(events, "flush directory", copy) < to;
}

TEST(ConversionRun, EveryCopyIsOnDiskWithItsNameBeforeItsFileIsWrittenOver) {
    struct Case {
        const char* behaviour;
        bool volumeFlush;
        int failOpen; // the open that finds no handle left (0: none)
    };
    const Case cases[] = {
        {"one file at a time", false, 0},
        {"in batches", true, 0},
        {"in batches, with no handle left for the fourth file", true, 4},
        {"one file at a time, with no handle left for the fourth file", false, 4},
    };
    // report.c and report.txt share a backup.
    const std::vector<std::string> names = {"a.txt", "b.txt",    "crlf.txt",
                                            "d.txt", "report.c", "report.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        std::map<std::string, std::string> before;
        for (const std::string& name : names)
            before[name] = Lines(3 + static_cast<int>(name.size()), 900);
        before["crlf.txt"] = "one\r\ntwo\r\n";
        for (const auto& [name, bytes] : before)
            WriteBytes(name, bytes);
        FaultSystem faults;
        faults.AllowVolumeFlush(c.volumeFlush);
        const bool batched = c.volumeFlush && faults.FlushesVolumes();
        if (c.failOpen)
            faults.FailNth(CallKind::Open, c.failOpen, Errc::TooManyOpenFiles);
        RecordingSystem recording(faults);
        const RunResult result = RunOver(names, faults, &recording);
        const std::vector<std::string>& events = recording.events();

        // Without batches the file that finds no handle is reported; a
        // batch gives its handles back and tries again.
        const bool tooFewHandles = c.failOpen && !batched;
        EXPECT_EQ(result.error,
                  tooFewHandles ? "\a\r\nBackup File Error !\r\n: Too many open files\r\n" : "");
        EXPECT_EQ(result.openFiles, 0u);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            if (tooFewHandles && name == "d.txt") {
                EXPECT_TRUE(ReadBytes(name) == before[name]);
                continue;
            }
            EXPECT_TRUE(ReadBytes(name) == testing_support::ConvertedText(before[name]));
            const std::size_t named = IndexOf(events, "name copy of " + name);
            ASSERT_LT(named, events.size()) << "no copy was named";
            const std::size_t firstWrite = IndexOf(events, "write " + name);
            if (name == "crlf.txt") {
                EXPECT_EQ(firstWrite, events.size()) << "a file that needs no change is written";
                continue;
            }
            ASSERT_LT(firstWrite, events.size());
            EXPECT_TRUE(CopyFlushedBetween(events, name, named, firstWrite))
                << "written over before its copy was on disk";
            std::size_t lastWrite = firstWrite;
            for (std::size_t i = firstWrite; i < events.size(); ++i)
                if (events[i] == "write " + name)
                    lastWrite = i;
            const std::string backup = name.substr(0, name.rfind('.')) + ".BAK";
            const std::size_t renamed = IndexOf(events, "rename to " + backup, lastWrite);
            ASSERT_LT(renamed, events.size());
            EXPECT_TRUE(IndexOf(events, "flush " + name, lastWrite) < renamed ||
                        VolumeFlushedBetween(events, lastWrite, renamed))
                << "the copy became the backup before the file was on disk";
        }
        EXPECT_TRUE(ReadBytes("report.BAK") == before["report.txt"]);
        EXPECT_EQ(IndexOf(events, "flush volume failed"), events.size());
        // A flush of the volume costs a wait for the disk: none may come
        // where nothing was written or named since the one before. A flush
        // begun takes in what was written before its beginning.
        const char* const flushStart = IndexOf(events, "begin volume flush") < events.size()
                                           ? "begin volume flush"
                                           : "flush volume";
        std::size_t lastVolumeFlush = events.size();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] != flushStart)
                continue;
            if (lastVolumeFlush < events.size()) {
                bool changed = false;
                for (std::size_t j = lastVolumeFlush + 1; j < i; ++j)
                    changed = changed || events[j].rfind("write ", 0) == 0 ||
                              events[j].rfind("name ", 0) == 0 ||
                              events[j].rfind("rename ", 0) == 0;
                EXPECT_TRUE(changed) << "the volume was flushed twice with nothing between";
            }
            lastVolumeFlush = i;
        }
    }
}

// A batch puts all its copies, and then all its files, on disk with one
// flush of the volume each time, the last batch too: a flush that fails, or
// a file flushed on its own, means the run fell back to a wait for the disk
// per file.
TEST(ConversionRun, BatchesAreFlushedAVolumeAtATimeToTheLastOne) {
    ScopedTempDir dir;
    const auto text = [](int i) { return Lines(2 + i % 5, 40); };
    const std::vector<std::string> names = WriteNumberedFiles(600, 1000, text);
    FaultSystem faults;
    faults.AllowVolumeFlush(true);
    if (!faults.FlushesVolumes())
        GTEST_SKIP() << "this system cannot flush a volume at once";
    RecordingSystem recording(faults);
    const RunResult result = RunOver(names, faults, &recording);

    EXPECT_EQ(result.error, "");
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(ReadBytes(names[i]) ==
                    testing_support::ConvertedText(text(static_cast<int>(i))))
            << names[i];
    const std::vector<std::string>& events = recording.events();
    for (const std::string& event : events)
        EXPECT_TRUE(event == "flush volume" || event.rfind("flush", 0) != 0) << event;
    EXPECT_GE(CountOf(events, "flush volume"), 2);
}

// Where the system offers a volume flush that puts nothing on disk (a FUSE
// driver's), the batches go on and each file is flushed on its own: every
// copy before its file is written over and every file before its backup is
// named, the copies' folder once a batch, never once a file.
TEST(ConversionRun, WhereAVolumeFlushFailsEachFileOfTheBatchIsFlushedAndItsFolderOnce) {
    ScopedTempDir dir;
    const auto text = [](int i) { return Lines(2 + i % 5, 40); };
    const std::vector<std::string> names = WriteNumberedFiles(300, 1000, text);
    FaultSystem faults;
    faults.RefuseVolumeFlushes();
    if (!faults.FlushesVolumes())
        GTEST_SKIP() << "this system cannot flush a volume at once";
    RecordingSystem recording(faults);
    const RunResult result = RunOver(names, faults, &recording);
    const std::vector<std::string>& events = recording.events();

    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.openFiles, 0u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(ReadBytes(names[i]) ==
                    testing_support::ConvertedText(text(static_cast<int>(i))));
        const std::size_t copyFlushed = IndexOf(events, "flush copy of " + names[i]);
        const std::size_t folderFlushed = IndexOf(events, "flush directory", copyFlushed);
        const std::size_t written = IndexOf(events, "write " + names[i]);
        EXPECT_LT(folderFlushed, written) << "written over before its copy was on disk";
        const std::size_t flushed = IndexOf(events, "flush " + names[i], written);
        const std::string backup = names[i].substr(0, names[i].rfind('.')) + ".BAK";
        EXPECT_LT(flushed, IndexOf(events, "rename to " + backup, written))
            << "the copy became the backup before the file was on disk";
    }
    const int batchFiles = BatchFilesFor(platform::OpenFileLimit());
    const int batches = (static_cast<int>(names.size()) + batchFiles - 1) / batchFiles;
    EXPECT_GT(batchFiles, 1);
    EXPECT_EQ(CountOf(events, "flush directory"), batches);
    EXPECT_LE(CountOf(events, "flush volume failed"), 1) << "a refused flush was asked again";
}

// The one flush of the folder that puts a batch's copies' names on disk
// fails: no file of the batch may be written over, each is reported, and
// none keeps a copy or gets a backup.
TEST(ConversionRun, WhereTheFolderFlushOfABatchFailsNoFileOfItIsWrittenOver) {
    ScopedTempDir dir;
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    for (const std::string& name : names)
        WriteBytes(name, Lines(4, 100));
    FaultSystem faults;
    faults.RefuseVolumeFlushes();
    if (!faults.FlushesVolumes())
        GTEST_SKIP() << "this system cannot flush a volume at once";
    // The bytes of the three copies are flushed first, then their folder.
    faults.FailNth(CallKind::Flush, 4, Errc::NoSpace);
    const RunResult result = RunOver(names, faults);

    std::string reports;
    for (std::size_t i = 0; i < names.size(); ++i)
        reports += "\a\r\nBackup File Error !\r\n: No space left on device\r\n";
    EXPECT_EQ(result.error, reports);
    EXPECT_EQ(result.openFiles, 0u);
    for (const auto& [name, bytes] : FolderContents()) {
        EXPECT_EQ(name.find(".~"), std::string::npos) << name << " was left behind";
        EXPECT_EQ(name.find(".BAK"), std::string::npos) << name << " was made";
        EXPECT_TRUE(bytes == Lines(4, 100)) << name << " was written over";
    }
}

// An empty file is never written over, so its copy guards no bytes: it
// takes the backup's name in one step, where no older backup is in the
// way, and neither it nor the file waits for the disk.
TEST(ConversionRun, AnEmptyFilesBackupIsNamedAtOnceAndWaitsForNoFlush) {
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "in batches" : "one file at a time");
        ScopedTempDir dir;
        WriteBytes("a.txt", "");
        WriteBytes("b.txt", "");
        WriteBytes("b.BAK", "an older backup\n");
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
        fs::last_write_time("a.txt", past);
        FaultSystem faults;
        faults.AllowVolumeFlush(batched);
        RecordingSystem recording(faults);
        const RunResult result = RunOver({"a.txt", "b.txt"}, faults, &recording);
        const std::vector<std::string>& events = recording.events();

        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.openFiles, 0u);
        for (const char* name : {"a.txt", "a.BAK", "b.txt", "b.BAK"})
            EXPECT_TRUE(Exists(name) && ReadBytes(name).empty()) << name;
        EXPECT_GT(fs::last_write_time("a.txt"), past) << "an empty file's time did not move";
        for (const std::string& event : events)
            EXPECT_EQ(event.find("flush"), std::string::npos) << event;
        // Where a copy is made with no name, it is named once, as the
        // backup; elsewhere it moves once, from the name it was made under.
        const auto steps = std::count(events.begin(), events.end(), "name copy of a.txt") +
                           std::count(events.begin(), events.end(), "rename to a.BAK");
        EXPECT_EQ(steps, 1) << "a backup with its name free went by way of a journal name";
        EXPECT_LT(IndexOf(events, "rename to b.BAK"), events.size());
        for (const auto& [name, bytes] : FolderContents())
            EXPECT_EQ(name.find(".~"), std::string::npos) << name << " was left behind";
    }
}

// A batch flushes a whole volume at a time; whatever its faults, it must
// leave every file and backup as a run of one file at a time does, and
// tell the same reports in the same order. (The calls failed here come in
// the same order either way.)
TEST(ConversionRun, ABatchedRunLeavesWhatAFileByFileRunLeaves) {
    struct Case {
        const char* behaviour;
        CallKind kind;
        int nth;
    };
    const Case cases[] = {
        {"no failure", CallKind::Copy, 0},
        {"a copy that fails", CallKind::Copy, 5},
        {"a write that fails", CallKind::Write, 4},
        {"a read that fails", CallKind::Read, 7},
        {"a file that cannot be opened", CallKind::Open, 3},
    };
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.c", "c.txt", "d.txt", "e.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::map<std::string, std::string> left[2];
        std::string reports[2];
        for (const bool batched : {false, true}) {
            ScopedTempDir dir;
            for (const std::string& name : names)
                WriteBytes(name, Lines(2 + static_cast<int>(name[0] - 'a') * 3, 1000));
            WriteBytes("b.BAK", "an older backup\n");
            FaultSystem faults;
            faults.AllowVolumeFlush(batched);
            faults.FailNth(c.kind, c.nth, Errc::NoSpace);
            const RunResult result = RunOver(names, faults);
            EXPECT_EQ(result.openFiles, 0u);
            reports[batched] = result.error;
            left[batched] = FolderContents();
        }
        EXPECT_EQ(reports[true], reports[false]);
        EXPECT_TRUE(left[true] == left[false]) << "the batched run left other bytes";
        EXPECT_EQ(c.nth == 0, reports[true].empty()) << reports[true];
    }
}

// An interrupt finishes the file in hand or gives it back, whichever
// leaves less to write, and begins no other file. In a batch, the files
// whose copies were made keep their bytes, and get no new backup: just as
// one file at a time.
TEST(ConversionRun, AnInterruptFinishesOrGivesBackTheFileInHandAndBeginsNoOther) {
    struct Case {
        const char* behaviour;
        bool batched;
        CallKind kind;
        int nth;
        bool bigConverted; // big.txt ends converted (else it holds its old bytes)
    };
    // big.txt is written in 20 pieces, after a.txt's one.
    const Case cases[] = {
        {"before any file", false, CallKind::Open, 1, false},
        {"early in the big file", false, CallKind::Write, 3, false},
        {"late in the big file", false, CallKind::Write, 19, true},
        {"early in the big file, in a batch", true, CallKind::Write, 3, false},
        {"late in the big file, in a batch", true, CallKind::Write, 19, true},
    };
    const std::string small = "small\n";
    const std::string big = Lines(80, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        WriteBytes("a.txt", small);
        WriteBytes("big.txt", big);
        WriteBytes("z.txt", small);
        FaultSystem faults;
        faults.AllowVolumeFlush(c.batched);
        faults.InterruptAt(c.kind, c.nth);
        const RunResult result = RunOver({"a.txt", "big.txt", "z.txt"}, faults);
        EXPECT_EQ(result.error, "") << "an interrupt is not reported";
        EXPECT_EQ(result.openFiles, 0u);
        const bool begun = c.kind != CallKind::Open;
        EXPECT_TRUE(ReadBytes("a.txt") == (begun ? testing_support::ConvertedText(small) : small));
        EXPECT_TRUE(ReadBytes("big.txt") ==
                    (c.bigConverted ? testing_support::ConvertedText(big) : big));
        if (begun) {
            EXPECT_TRUE(ReadBytes("big.BAK") == big);
        }
        EXPECT_TRUE(ReadBytes("z.txt") == small);
        EXPECT_FALSE(Exists("z.BAK")) << "a file not begun got a backup";
        for (const auto& [name, bytes] : FolderContents())
            EXPECT_EQ(name.find(".~"), std::string::npos) << name << " was left behind";
    }
}

TEST(ConversionRun, AFileWithTwoNamesIsConvertedOnceAndTheProgramsCopiesNever) {
    ScopedTempDir dir;
    WriteBytes("notes.md", "old\n");
    std::error_code failed;
    fs::create_hard_link("notes.md", "notes.txt", failed);
    if (failed)
        GTEST_SKIP() << "no hard links here: " << failed.message();
    WriteBytes("x.~00", "a copy\n");
    WriteBytes("y.~17", "another\n");
    FaultSystem faults;
    const RunResult result = RunOver({"notes.md", "notes.txt", "x.~00", "y.~17"}, faults);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(ReadBytes("notes.txt") == "old\r\n");
    EXPECT_EQ(ReadBytes("notes.BAK"), "old\n") << "the second name made the backup again";
    EXPECT_TRUE(ReadBytes("x.~00") == "a copy\n");
    EXPECT_TRUE(ReadBytes("y.~17") == "another\n");
    EXPECT_FALSE(Exists("x.BAK"));
}

TEST(ConversionRun, AFileThatAnotherProgramHoldsIsReportedInUseAfterAWait) {
    ScopedTempDir dir;
    WriteBytes("one.txt", "one\n");
    WriteBytes("two.txt", "two\n");
    FaultSystem faults;
    RunResult result;
    {
        const LockedFile held("one.txt");
        ASSERT_TRUE(held.locked());
        result = RunOver({"one.txt", "two.txt"}, faults);
    }
    EXPECT_EQ(result.error, "\a\r\nBackup File Error !\r\n: Permission denied\r\n");
    EXPECT_TRUE(ReadBytes("one.txt") == "one\n");
    EXPECT_FALSE(Exists("one.BAK"));
    EXPECT_TRUE(ReadBytes("two.txt") == "two\r\n");
}

// What a run that was killed while writing notes.txt over leaves: its
// journal notes.txt.~00 with its old bytes, and the file torn.
struct LeftCase {
    const char* behaviour;
    std::string (*file)(const std::string& old, const std::string& converted);
};

std::string Block(const std::string& text, std::size_t index) {
    return index * 4096 < text.size() ? text.substr(index * 4096, 4096) : std::string();
}

TEST(ConversionRun, AFileThatAStoppedRunLeftHalfWrittenIsGivenBackFirst) {
    // Five blocks old, a few bytes more converted.
    const std::string old = Lines(20, 1000);
    const std::string converted = testing_support::ConvertedText(old);
    const LeftCase cases[] = {
        {"new bytes that stop inside one block",
         [](const std::string& o, const std::string& c) {
             return c.substr(0, 1500) + o.substr(1500);
         }},
        {"new and old blocks in any order, as writeback leaves them",
         [](const std::string& o, const std::string& c) {
             return Block(c, 0) + Block(o, 1) + Block(c, 2) + Block(c, 3) + Block(o, 4);
         }},
        {"a file longer than its copy, with a converted tail",
         [](const std::string& o, const std::string& c) {
             return Block(o, 0) + Block(o, 1) + c.substr(2 * 4096);
         }},
        // A power cut can leave a new length on the disk without the bytes
        // it takes in, or new bytes without the length that ends them.
        {"its old bytes, then NUL up to its new length",
         [](const std::string& o, const std::string& c) {
             return o + std::string(c.size() - o.size(), '\0');
         }},
        {"new bytes, then NUL up to its old length",
         [](const std::string& o, const std::string& c) {
             return c.substr(0, 6000) + std::string(o.size() - 6000, '\0');
         }},
        {"a file that equals its copy", [](const std::string& o, const std::string&) { return o; }},
        {"a file that equals its copy's conversion",
         [](const std::string&, const std::string& c) { return c; }},
    };
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        WriteBytes("notes.txt", c.file(old, converted));
        WriteBytes("notes.txt.~00", old);
        WriteBytes("notes.BAK", "an older backup\n");
        FaultSystem faults;
        const RunResult result = RunOver({"notes.txt"}, faults);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(ReadBytes("notes.txt") == converted) << "not converted from its old bytes";
        EXPECT_TRUE(ReadBytes("notes.BAK") == old);
        EXPECT_FALSE(Exists("notes.txt.~00")) << "the copy was left behind";
    }
}

// A copy that a stopped run left cut short, beside a file that goes on past
// it with NUL bytes only, as a power cut before the copy's flush leaves it:
// the file is longer than any rewrite from that copy leaves a file, so it
// keeps its bytes, NUL included, and the copy is removed.
TEST(ConversionRun, ACopyCutShortBesideAFileThatEndsInNulIsNotItsJournal) {
    struct Case {
        const char* behaviour;
        std::string file;
        std::size_t copied; // the bytes of the file its copy holds
    };
    const std::string text = Lines(3, 1000);
    const Case cases[] = {
        {"an empty copy of a file of NUL bytes", std::string(5000, '\0'), 0},
        {"a few bytes of a file that ends in NUL", "ab" + std::string(2, '\0'), 2},
        {"a block of a file that ends in NUL", text + std::string(6000, '\0'), 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        WriteBytes("notes.txt", c.file);
        WriteBytes("notes.txt.~00", c.file.substr(0, c.copied));
        FaultSystem faults;
        const RunResult result = RunOver({"notes.txt"}, faults);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(ReadBytes("notes.BAK") == c.file) << "the file lost bytes to a cut copy";
        EXPECT_TRUE(ReadBytes("notes.txt") == testing_support::ConvertedText(c.file));
        EXPECT_FALSE(Exists("notes.txt.~00")) << "the cut copy was left behind";
    }
}

// NUL where the journal holds other bytes is a torn state only where a
// power cut can leave it: past the old length, or in blocks that never
// reached the disk once the rewrite's own bytes show. A file of NUL bytes
// alone, or one whose old bytes give way to NUL with none of the
// conversion's anywhere, is no rewrite of its journal: it is converted from
// its own bytes, and the journal stays for whoever it is.
TEST(ConversionRun, AFileOfNulBytesIsNoTornStateOfAJournal) {
    const std::string old = Lines(6, 1000);
    struct Case {
        const char* behaviour;
        std::string file;
    };
    const Case cases[] = {
        {"NUL bytes as many as the journal's", std::string(old.size(), '\0')},
        {"the journal's first block, then NUL to its length",
         old.substr(0, 4096) + std::string(old.size() - 4096, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        WriteBytes("notes.txt", c.file);
        WriteBytes("notes.txt.~00", old);
        FaultSystem faults;
        const RunResult result = RunOver({"notes.txt"}, faults);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(ReadBytes("notes.txt") == testing_support::ConvertedText(c.file))
            << "given the journal's bytes";
        EXPECT_TRUE(ReadBytes("notes.BAK") == c.file);
        EXPECT_TRUE(ReadBytes("notes.txt.~00") == old) << "the journal was not left";
    }
}

// A copy named after another file is that file's affair, even one of the
// same stem that shares the file's backup, and even where the file would
// match it; the stem's name alone names no file's journal.
TEST(ConversionRun, ACopyNamedAfterAnotherFileIsLeftAlone) {
    const std::string old = Lines(6, 1000);
    for (const char* copyName : {"report.c.~00", "report.~00"}) {
        SCOPED_TRACE(copyName);
        ScopedTempDir dir;
        // report.txt holds what a rewrite from the copy could have left.
        WriteBytes("report.txt",
                   testing_support::ConvertedText(old).substr(0, 100) + old.substr(100));
        WriteBytes(copyName, old);
        const std::string before = ReadBytes("report.txt");
        FaultSystem faults;
        const RunResult result = RunOver({"report.txt"}, faults);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(ReadBytes(copyName) == old);
        EXPECT_TRUE(ReadBytes("report.txt") == testing_support::ConvertedText(before));
        EXPECT_TRUE(ReadBytes("report.BAK") == before);
    }
}

// Two names too long to take ".~NN" whole, and alike in their first 248
// bytes: each one's journal is its own, so the one that comes first never
// takes the other's, even when it holds what the journal holds.
TEST(ConversionRun, TheJournalsOfTwoLongNamesThatBeginAlikeAreEachItsOwn) {
    const std::string old = Lines(6, 1000);
    const std::string common(248, 'n');
    const std::string first = common + "-a.t";
    const std::string second = common + "-b.t";
    char journal[kJournalNameSize];
    JournalNameOf(second.c_str(), 0, platform::AnsiLeadBytes(), journal);
    ASSERT_LE(std::string(journal).size(), 255u);
    ScopedTempDir dir;
    WriteBytes(first, old);
    WriteBytes(second, testing_support::ConvertedText(old).substr(0, 100) + old.substr(100));
    WriteBytes(journal, old);
    FaultSystem faults;
    const RunResult result = RunOver({first, second}, faults);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(ReadBytes(first) == testing_support::ConvertedText(old));
    EXPECT_TRUE(ReadBytes(second) == testing_support::ConvertedText(old))
        << "converted from its torn bytes";
    EXPECT_FALSE(Exists(journal)) << "the journal was left behind";
}

// A journal with a second name could have been made through that name by
// anyone who may write there: it is passed over, neither read nor removed,
// and the file is converted from its own bytes.
TEST(ConversionRun, AJournalWithASecondNameIsPassedOver) {
    const std::string old = Lines(6, 1000);
    ScopedTempDir dir;
    const std::string torn = testing_support::ConvertedText(old).substr(0, 100) + old.substr(100);
    WriteBytes("notes.txt", torn);
    WriteBytes("notes.txt.~00", old);
    std::error_code failed;
    fs::create_hard_link("notes.txt.~00", "elsewhere", failed);
    if (failed)
        GTEST_SKIP() << "no hard links here: " << failed.message();
    FaultSystem faults;
    const RunResult result = RunOver({"notes.txt"}, faults);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(ReadBytes("notes.txt") == testing_support::ConvertedText(torn));
    EXPECT_TRUE(ReadBytes("notes.BAK") == torn);
    EXPECT_TRUE(ReadBytes("notes.txt.~00") == old) << "the journal was not left as it was";
    EXPECT_TRUE(ReadBytes("elsewhere") == old);
}

// Once the run holds the file's lock, no run is at work on it: a lock that
// another process holds on the journal does not hide it.
TEST(ConversionRun, AJournalLockedByAnotherProcessStillGivesTheFileBack) {
    const std::string old = Lines(6, 1000);
    ScopedTempDir dir;
    WriteBytes("report.txt", testing_support::ConvertedText(old).substr(0, 100) + old.substr(100));
    WriteBytes("report.txt.~00", old);
    FaultSystem faults;
    RunResult result;
    {
        const LockedFile holder("report.txt.~00");
        ASSERT_TRUE(holder.locked());
        result = RunOver({"report.txt"}, faults);
    }
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(ReadBytes("report.txt") == testing_support::ConvertedText(old))
        << "converted from its torn bytes";
    EXPECT_TRUE(ReadBytes("report.BAK") == old);
    EXPECT_FALSE(Exists("report.txt.~00"));
}

// A copy that cannot be removed once the file has its old bytes back (a
// folder that refuses changes): reported, and the file is left with its
// old bytes and its copy beside it.
TEST(ConversionRun, ACopyThatCannotBeRemovedAfterTheGivingBackIsReported) {
    const std::string old = Lines(6, 1000);
    ScopedTempDir dir;
    WriteBytes("notes.txt", testing_support::ConvertedText(old).substr(0, 5000) + old.substr(5000));
    WriteBytes("notes.txt.~00", old);
    FaultSystem faults;
    faults.FailNth(CallKind::Rename, 1, Errc::AccessDenied);
    const RunResult result = RunOver({"notes.txt"}, faults);
    EXPECT_EQ(result.error, "\a\r\nBackup File Error !\r\n: Permission denied\r\n");
    EXPECT_TRUE(ReadBytes("notes.txt") == old);
    EXPECT_TRUE(ReadBytes("notes.txt.~00") == old);
    EXPECT_FALSE(Exists("notes.BAK"));
}

} // namespace
