// ConvertFile on real files in a fresh folder: what the file and its backup
// hold afterwards, and the exact bytes of every report on standard error.
#include "run/conversion_run.h"
#include "run/convert_file.h"
#include "tests/run/convert_through.h"
#include "tests/support/capture_system.h"
#include "tests/support/fault_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using platform::Errc;
using testing_support::CallKind;
using testing_support::CaptureSystem;
using testing_support::CountOf;
using testing_support::Exists;
using testing_support::FaultSystem;
using testing_support::NamesIn;
using testing_support::ReadBytes;
using testing_support::Repeat;
using testing_support::ScopedSystem;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// `count` lines of 1,000 letters, each ended by `ending`.
std::string Lines(int count, const char* ending) {
    // The exact size matters to the tests that count calls: ten lines ended by LF make 10 * 1001 =
    // 10,010 bytes, and ended by CR LF 10,020.
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += Repeat('x', 1000) + ending;
    return lines;
}

// Reads give at most this many bytes in the tests of failures, so that a
// small file comes in several pieces.
constexpr std::int32_t kSmallPiece = 4096;

// Converts `name` through a FaultSystem that fails the `nth` call of `kind`
// (none when nth is 0) and gives what standard error received. Reads give
// at most `readLimit` bytes (0: as many as asked).
std::string Convert(const char* name, CallKind kind = CallKind::Copy, int nth = 0,
                    Errc error = Errc::Other, FaultSystem* watch = nullptr,
                    std::int32_t readLimit = kSmallPiece) {
    // Serves callers that pass no `watch`. A test that wants to count calls, ask whether the fault
    // struck or set a second fault hands in its own FaultSystem, which must outlive the call.
    FaultSystem own;
    FaultSystem& faults = watch ? *watch : own;
    // This runs after anything the caller has set on `watch`, so a fault added beforehand with
    // AlsoFailNth has to stay in force next to this one.
    faults.FailNth(kind, nth, error);
    return ConvertThrough(name, faults, readLimit);
}

// Each row goes through the whole path twice, and three things are checked: no report, the
// converted bytes in the file, and the untouched input in the backup, including whatever stood
// after a 0x1A.
TEST(ConvertFile, RewritesTheFileWithCrLfLineEndsAndKeepsTheOldBytesInTheBackup) {
    struct Case {
        const char* behaviour;
        std::string before;
        std::string after;
    };
    // 4,095 letters put the next byte at position 4096, the last one of a first read of
    // kSmallPiece. In piece + "\r\n" the CR then ends one read and the LF opens the next, so the
    // converter has to remember the CR between reads or it would add a second one.
    const std::string piece(4095, 'p');
    const Case cases[] = {
        {"LF becomes CR LF", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"CR LF stays CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"LF CR LF becomes CR LF CR LF", "\n\r\n", "\r\n\r\n"},
        {"CR CR LF stays", "\r\r\n", "\r\r\n"},
        {"a lone CR stays", "\r", "\r"},
        {"a final CR stays", "one\ntwo\r", "one\r\ntwo\r"},
        {"a CR LF whose CR is byte 4096 stays", piece + "\r\nnext", piece + "\r\nnext"},
        {"a CR at byte 4096 before another byte stays", piece + "\rz\n", piece + "\rz\r\n"},
        {"an LF whose CR falls on output byte 4096", piece + "\nnext", piece + "\r\nnext"},
        {"a CR then 0x1A ends the file with the CR", "one\r\x1Atwo\n", "one\r"},
        {"0x1A first leaves the file empty",
         "\x1A"
         "one\n",
         ""},
        {"0x1A in a later piece ends the file there", Repeat('a', 5000) + "\x1A\n",
         Repeat('a', 5000)},
        {"an empty file stays empty", "", ""},
        {"0xFF passes and ends nothing", "\xFF\n\xFF", "\xFF\r\n\xFF"},
        {"NUL bytes are kept", std::string("a\0b\n\0", 5), std::string("a\0b\r\n\0", 6)},
        {"an LF right after a full chunk", Repeat('l', 65534) + "\n", Repeat('l', 65534) + "\r\n"},
        {"a CR LF right after a full chunk", Repeat('l', 65534) + "\r\n",
         Repeat('l', 65534) + "\r\n"},
        {"a line of more than 65534 bytes is written whole", Repeat('l', 200000) + "\nshort\n",
         Repeat('l', 200000) + "\r\nshort\r\n"},
    };
    for (const Case& c : cases) {
        // With 0 a read gives as much as is asked for; with kSmallPiece the same input arrives in
        // pieces of 4,096 bytes. The result must not depend on where the pieces are cut.
        for (std::int32_t readLimit : {0, kSmallPiece}) {
            SCOPED_TRACE(c.behaviour + std::string(readLimit ? ", small pieces" : ""));
            ScopedTempDir dir;
            WriteBytes("case.txt", c.before);
            // An nth of 0 injects nothing, so the kind and error given here have no effect; they
            // are spelled out only to reach the last argument.
            EXPECT_EQ(Convert("case.txt", CallKind::Copy, 0, Errc::Other, nullptr, readLimit), "");
            EXPECT_EQ(ReadBytes("case.txt"), c.after);
            EXPECT_EQ(ReadBytes("case.BAK"), c.before);
        }
    }
}

// 10,006 bytes go in and 6 come out, since the 0x1A ends the text after "keep\n". Writing the 6
// bytes over the start is not enough: without setting the length the old tail would still follow
// them.
TEST(ConvertFile, CutsALongerFileToItsConvertedBytes) {
    ScopedTempDir dir;
    WriteBytes("cut.txt", "keep\n\x1A" + Repeat('d', 10000));
    EXPECT_EQ(Convert("cut.txt", CallKind::Copy, 0, Errc::Other, nullptr, 0), "");
    EXPECT_EQ(ReadBytes("cut.txt"), "keep\r\n");
}

// Every name the program could give the copy is taken (by files it must
// not touch): the copy is made once, and the file is refused as in use.
TEST(ConvertFile, AFileWhoseCopyNamesAreAllTakenIsRefusedAndNothingIsTouched) {
    ScopedTempDir dir;
    WriteBytes("f.txt", "one\n");
    // Takes the names f.txt.~00 to f.txt.~99; i = 42, for example, gives the digits '4' and '2'.
    // The two digits are always written, so the name for 7 ends in ~07.
    for (int i = 0; i < 100; ++i)
        WriteBytes("f.txt.~" + std::string(1, static_cast<char>('0' + i / 10)) +
                       static_cast<char>('0' + i % 10),
                   "taken\n");
    // Injects no fault; it is passed in so that the Copy calls can be counted afterwards.
    FaultSystem faults;
    EXPECT_EQ(Convert("f.txt", CallKind::Copy, 0, Errc::None, &faults),
              "\a\r\nBackup File Error !\r\n: Permission denied\r\n");
    // The bound allows one Copy call for each of the 100 taken names and one more. Copying the
    // bytes afresh for every name tried would need about twice as many calls and go past it.
    EXPECT_LE(faults.Calls(CallKind::Copy), 100 + 1) << "the bytes were copied more than once";
    EXPECT_EQ(ReadBytes("f.txt"), "one\n");
    EXPECT_FALSE(Exists("f.BAK"));
    const std::set<std::string> names = NamesIn(".");
    // f.txt and the 100 taken names: nothing was added, such as a copy left under some other name,
    // and nothing was removed. The loop below then checks that no taken file was written to.
    EXPECT_EQ(names.size(), 101u);
    for (const std::string& name : names)
        EXPECT_TRUE(name == "f.txt" || ReadBytes(name) == "taken\n") << name;
}

// The length is set because the output is shorter than the input, so the failure strikes a file
// whose start may already be rewritten. The file must come back whole, with the bytes from the
// 0x1A on, and the backup must hold the same bytes.
TEST(ConvertFile, ALengthThatCannotBeSetGivesTheFileBack) {
    ScopedTempDir dir;
    const std::string original = "keep\n\x1A" + Repeat('d', 10000);
    WriteBytes("cut.txt", original);
    EXPECT_EQ(Convert("cut.txt", CallKind::SetLength, 1, Errc::NoSpace, nullptr, 0),
              "\a\r\nWrite Output File Error !\r\n: No space left on device\r\n");
    // Comparing inside EXPECT_TRUE keeps the 10,000 letters out of the message when the check
    // fails; EXPECT_EQ would print both strings.
    EXPECT_TRUE(ReadBytes("cut.txt") == original);
    EXPECT_TRUE(ReadBytes("cut.BAK") == original);
}

// The older backup has 27 bytes and the new one 4, so a backup written over the old one without
// cutting it would show the old tail here.
TEST(ConvertFile, ReplacesAnOlderBackup) {
    ScopedTempDir dir;
    WriteBytes("notes.txt", "new\n");
    WriteBytes("notes.BAK", "an older and longer backup\n");
    EXPECT_EQ(Convert("notes.txt"), "");
    EXPECT_EQ(ReadBytes("notes.txt"), "new\r\n");
    EXPECT_EQ(ReadBytes("notes.BAK"), "new\n");
}

TEST(ConvertFile, ReportsEachFailureAndNeverRewritesFromAnythingButAFreshCopy) {
    // One row is one run with at most one injected fault: the `nth` call of `kind` fails with
    // `error`, and an nth of 0 means that the state of the folder alone causes the report. `file`
    // and `backup` are the bytes expected afterwards.
    struct Case {
        const char* behaviour;
        const char* name;
        CallKind kind;
        int nth;
        Errc error;
        std::string report;
        std::string file;
        std::string backup;
    };
    // 10,010 bytes arrive as reads of 4096, 4096 and 1818 bytes. That gives the rows below a
    // first, a middle and a last piece to fail on.
    const std::string original = Lines(10, "\n");
    const std::string converted = Lines(10, "\r\n");
    // Has to be the same text that ReadBytes gives for a file that is not there, because the two
    // are compared. It also tells the loop below not to create the files.
    const std::string missing = "<missing>";
    const std::string olderBackup = "an older backup\n";
    // Call numbers count over the whole run, so they depend on the order of the steps. Flush 1 is
    // the copy's bytes, 2 its name and 3 the rewritten file; Rename 1 gives the copy its own name
    // and 2 the backup's; Close 1 is the copy and 2 the rewritten file. Adding or moving such a
    // call in the converter shifts these numbers, and the rows must follow. A write refused with
    // AccessDenied is expected to read "Bad file descriptor", unlike the same error elsewhere.
    const Case cases[] = {
        {"a missing file", "missing.txt", CallKind::Copy, 0, Errc::None,
         "\a\r\nOpen Input File Error !\r\n: No such file or directory\r\n", missing, missing},
        {"a failed backup copy", "file.txt", CallKind::Copy, 1, Errc::NoSpace,
         "\a\r\nBackup File Error !\r\n: No space left on device\r\n", original, olderBackup},
        {"a copy that fails half way leaves nothing of it", "file.txt", CallKind::Copy, 2,
         Errc::NoSpace, "\a\r\nBackup File Error !\r\n: No space left on device\r\n", original,
         olderBackup},
        {"a file that is its own backup", "file.BAK", CallKind::Copy, 0, Errc::None,
         "\a\r\nBackup File Error !\r\n: Permission denied\r\n", original, original},
        {"a file that cannot be opened for want of handles keeps its backup from being made",
         "file.txt", CallKind::Open, 1, Errc::TooManyOpenFiles,
         "\a\r\nBackup File Error !\r\n: Too many open files\r\n", original, olderBackup},
        {"a file that vanishes before it is opened is missing input", "file.txt", CallKind::Open, 1,
         Errc::NotFound, "\a\r\nOpen Input File Error !\r\n: No such file or directory\r\n",
         original, olderBackup},
        {"a file whose lock cannot be had keeps its backup from being made", "file.txt",
         CallKind::Lock, 1, Errc::AccessDenied,
         "\a\r\nBackup File Error !\r\n: Permission denied\r\n", original, olderBackup},
        {"a copy that cannot be put on disk leaves the older backup whole", "file.txt",
         CallKind::Flush, 1, Errc::NoSpace,
         "\a\r\nBackup File Error !\r\n: No space left on device\r\n", original, olderBackup},
        {"a copy whose name cannot be put on disk leaves the older backup whole", "file.txt",
         CallKind::Flush, 2, Errc::Other, "\a\r\nBackup File Error !\r\n: Invalid argument\r\n",
         original, olderBackup},
        {"a copy that cannot take its name leaves the older backup whole", "file.txt",
         CallKind::Rename, 1, Errc::NoSpace,
         "\a\r\nBackup File Error !\r\n: No space left on device\r\n", original, olderBackup},
        {"a write refused as access denied gives the file back", "file.txt", CallKind::Write, 1,
         Errc::AccessDenied, "\a\r\nWrite Output File Error !\r\n: Bad file descriptor\r\n",
         original, original},
        {"a later write that fails gives the file back", "file.txt", CallKind::Write, 2,
         Errc::NoSpace, "\a\r\nWrite Output File Error !\r\n: No space left on device\r\n",
         original, original},
        {"the last write that fails gives the file back", "file.txt", CallKind::Write, 3,
         Errc::NoSpace, "\a\r\nWrite Output File Error !\r\n: No space left on device\r\n",
         original, original},
        {"a read of the copy that fails gives the file back", "file.txt", CallKind::Read, 2,
         Errc::Other, "\a\r\nRead Input File Error !\r\n: Invalid argument\r\n", original,
         original},
        {"the rewritten file cannot be put on disk: it is given back", "file.txt", CallKind::Flush,
         3, Errc::NoSpace, "\a\r\nWrite Output File Error !\r\n: No space left on device\r\n",
         original, original},
        {"the copy cannot take the backup's name: the file is given back", "file.txt",
         CallKind::Rename, 2, Errc::NoSpace,
         "\a\r\nBackup File Error !\r\n: No space left on device\r\n", original, olderBackup},
        {"closing the rewritten file fails", "file.txt", CallKind::Close, 2, Errc::Other,
         "\a\r\nWrite Output File Error !\r\n: Invalid argument\r\n", converted, original},
        {"closing the copy fails, which loses nothing but is still told", "file.txt",
         CallKind::Close, 1, Errc::Other, "\a\r\nRead Input File Error !\r\n: Invalid argument\r\n",
         converted, original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        const std::string name = c.name;
        // Cuts at the last dot: file.txt gives file.BAK, and file.BAK gives file.BAK again, which
        // is the row of a file that is its own backup.
        const std::string backupName = name.substr(0, name.rfind('.')) + ".BAK";
        if (c.file != missing) {
            // The backup has to be written before the file. Where both names are file.BAK the
            // second write wins, and the row expects the original text there, not the older
            // backup.
            WriteBytes(backupName, olderBackup);
            WriteBytes(name, original);
        }
        EXPECT_EQ(Convert(c.name, c.kind, c.nth, c.error), c.report);
        EXPECT_EQ(ReadBytes(name), c.file);
        EXPECT_EQ(ReadBytes(backupName), c.backup);
        // The copy made during the run must be gone or have become the backup, whichever step
        // failed.
        for (const std::string& left : NamesIn("."))
            EXPECT_TRUE(left == name || left == backupName) << left << " was left behind";
    }
}

TEST(ConvertFile, AFileThatIsItsBackupOnlyInLetterCaseIsSkippedWhereCaseIsIgnored) {
    ScopedTempDir dir;
    WriteBytes("lower.bak", "one\n");
    // Only lower.bak has been made so far, so finding lower.BAK means that the file system ignores
    // case. This must be asked before the conversion, which makes a real lower.BAK where case
    // counts.
    const bool caseIgnored = Exists("lower.BAK");
    const std::string report = Convert("lower.bak");
    if (caseIgnored) {
        EXPECT_EQ(report, "\a\r\nBackup File Error !\r\n: Permission denied\r\n");
        EXPECT_EQ(ReadBytes("lower.bak"), "one\n");
    } else {
        EXPECT_EQ(report, "");
        EXPECT_EQ(ReadBytes("lower.bak"), "one\r\n");
        EXPECT_EQ(ReadBytes("lower.BAK"), "one\n");
    }
}

// The two names differ but lead to the same file, so comparing names cannot find this out.
// Rewriting the file would change what the backup name shows as well, leaving no old bytes, hence
// the refusal.
TEST(ConvertFile, RefusesABackupNameThatIsALinkToTheFileItself) {
    ScopedTempDir dir;
    WriteBytes("linked.txt", "one\n");
    // With an error code the call reports failure without throwing, so a file system without hard
    // links skips the test instead of failing it.
    std::error_code failed;
    std::filesystem::create_hard_link("linked.txt", "linked.BAK", failed);
    if (failed)
        GTEST_SKIP() << "no hard links here: " << failed.message();
    EXPECT_EQ(Convert("linked.txt"), "\a\r\nBackup File Error !\r\n: Permission denied\r\n");
    EXPECT_EQ(ReadBytes("linked.txt"), "one\n");
}

TEST(ConvertFile, GivesTheBackupThePermissionsOfTheFile) {
    namespace fs = std::filesystem;
    ScopedTempDir dir;
    WriteBytes("private.BAK", "an older backup that others could read\n");
    // Everything but writing by others, 0775 in octal on POSIX. The older backup is thus more open
    // than the file, and a backup that kept the old file's permissions would show it.
    fs::permissions("private.BAK", fs::perms::all & ~fs::perms::others_write);
    WriteBytes("private.txt", "secret\n");
    // Owner only, 0600 in octal on POSIX.
    fs::permissions("private.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Convert("private.txt"), "");
    EXPECT_EQ(ReadBytes("private.BAK"), "secret\n");
    // The two are compared with each other and not with a fixed value, because not every platform
    // can store all the permission bits asked for above.
    EXPECT_EQ(fs::status("private.BAK").permissions(), fs::status("private.txt").permissions());
}

// Whatever single call fails, the old bytes survive whole (in the backup,
// or in the file when no backup was made), the failure is told by exactly
// one report, and a failure while the file is rewritten leaves it holding
// the start of its converted bytes.
TEST(ConvertFile, EverySingleFailureKeepsTheOldBytesAndIsReportedOnce) {
    // The first file has 9,101 bytes and becomes 9,103, as two bare LFs gain a CR; its first CR is
    // byte 4096 and the LF opens the second read. The second has 7,102 bytes and becomes 7,098:
    // one CR is gained, and the 0x1A and "tail" are lost.
    struct Case {
        const char* behaviour;
        std::string original;
        std::string converted;
    };
    // The first piece of each comes out the same, and is not written; the
    // second file ends shorter, so its length is set.
    const Case cases[] = {
        {"a file that grows",
         Repeat('a', 4095) + "\r\n" + Repeat('b', 3000) + "\n" + Repeat('c', 2000) + "\r" + "d\n",
         Repeat('a', 4095) + "\r\n" + Repeat('b', 3000) + "\r\n" + Repeat('c', 2000) + "\rd\r\n"},
        {"a file that gets shorter", Repeat('a', 4096) + "\n" + Repeat('b', 3000) + "\x1A" + "tail",
         Repeat('a', 4096) + "\r\n" + Repeat('b', 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Watches a run without faults. Its call counts are the upper bounds of the loops below,
        // so every call the converter makes is failed once, each in a run of its own.
        FaultSystem clean;
        {
            // The inner block removes this folder before the runs with faults make theirs.
            ScopedTempDir dir;
            WriteBytes("f.txt", c.original);
            // ASSERT ends the test here, since the counts of a run that went wrong would be no
            // measure for the loops.
            ASSERT_EQ(Convert("f.txt", CallKind::Copy, 0, Errc::None, &clean), "");
            ASSERT_TRUE(ReadBytes("f.txt") == c.converted);
        }
        // Several pieces: reads and writes in the middle fail too.
        EXPECT_GT(clean.Calls(CallKind::Read), 1);
        EXPECT_GE(clean.Calls(CallKind::Write), 1);
        for (CallKind kind :
             {CallKind::Lock, CallKind::Copy, CallKind::Rename, CallKind::Open, CallKind::Read,
              CallKind::Write, CallKind::SetLength, CallKind::Flush, CallKind::Close}) {
            // A kind that the clean run did not use gives no runs at all. New calls in the
            // converter are covered without a change here, but a new CallKind has to be added to
            // the list above.
            for (int nth = 1; nth <= clean.Calls(kind); ++nth) {
                SCOPED_TRACE("call kind " + std::to_string(static_cast<int>(kind)) + ", call " +
                             std::to_string(nth));
                ScopedTempDir dir;
                WriteBytes("f.txt", c.original);
                FaultSystem faults;
                const std::string report = Convert("f.txt", kind, nth, Errc::NoSpace, &faults);
                // The input is the same as in the clean run, so the calls up to the failing one
                // are the same and the fault must be reached. Without this check a run whose fault
                // never struck could be mistaken for a tested one.
                EXPECT_TRUE(faults.Injected());
                // Every report opens with these three bytes, so counting them counts the reports.
                // A failure met while cleaning up must not add a second one.
                EXPECT_EQ(CountOf(report, "\a\r\n"), 1u) << report;
                EXPECT_TRUE(report.ends_with(": No space left on device\r\n")) << report;
                // Only a close, once every byte is on disk, leaves the file
                // converted; every other failure leaves it as it was.
                const std::string file = ReadBytes("f.txt");
                if (kind == CallKind::Close) {
                    EXPECT_TRUE(file == c.converted);
                    EXPECT_TRUE(ReadBytes("f.BAK") == c.original);
                } else {
                    // The backup is not checked here because it depends on the step: after a
                    // failed copy there is none, while after a failed write that was made good it
                    // holds the old bytes.
                    EXPECT_TRUE(file == c.original);
                }
                for (const std::string& left : NamesIn("."))
                    EXPECT_TRUE(left == "f.txt" || left == "f.BAK") << left << " was left behind";
            }
        }
    }
}

// A failed write gives the file back; when that fails too, the copy of its
// old bytes stays under its own name, and the next run gives the file back
// from it before converting it.
TEST(ConvertFile, AFileThatCannotBeGivenBackKeepsItsCopyForTheNextRun) {
    const std::string original = Lines(10, "\n");
    const std::string converted = Lines(10, "\r\n");
    // The 10,010 bytes of the original come in three pieces, so the writes 1 to 3 are the first,
    // the middle and the last.
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE("write " + std::to_string(nth) + " fails");
        ScopedTempDir dir;
        WriteBytes("f.txt", original);
        WriteBytes("f.BAK", "an older backup\n");
        FaultSystem faults;
        // Giving the file back sets its length, and this makes that fail. It is set before
        // Convert, which adds the failing write to the same FaultSystem.
        faults.AlsoFailNth(CallKind::SetLength, 1, Errc::Other);
        // Two calls fail but only the first is told: the report names the write and its error, not
        // the failed attempt to give the file back.
        EXPECT_EQ(Convert("f.txt", CallKind::Write, nth, Errc::NoSpace, &faults),
                  "\a\r\nWrite Output File Error !\r\n: No space left on device\r\n");
        // The old bytes now exist whole only in this copy, so it must neither be removed nor be
        // moved to the backup's name.
        EXPECT_EQ(testing_support::JournalBytes("f.txt"), original);
        EXPECT_EQ(ReadBytes("f.BAK"), "an older backup\n");

        // A second run in the same folder, without faults. The file may be partly rewritten by
        // now; had it been converted as it stood, the backup would hold those mixed bytes and not
        // the original checked below.
        EXPECT_EQ(Convert("f.txt"), "");
        EXPECT_EQ(ReadBytes("f.txt"), converted);
        EXPECT_EQ(ReadBytes("f.BAK"), original);
        // The copy of the first run is used up: it no longer stands next to the file and its
        // backup.
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{"f.txt", "f.BAK"}));
    }
}

// What stands at the backup's name is replaced, never written through: a
// link to a file elsewhere leaves that file as it was, and a link that
// leads nowhere makes no file where it leads.
TEST(ConvertFile, ReplacesALinkAtTheBackupNameAndWritesNothingWhereItLeads) {
    namespace fs = std::filesystem;
    // `make` places the link at d/n.BAK. The lambdas capture nothing, so they convert to plain
    // function pointers. A symbolic link's target is resolved from the folder that holds the link,
    // hence "../e/secret", while the hard link takes a path from the current folder, "e/secret".
    struct Case {
        const char* behaviour;
        void (*make)(std::error_code& failed);
        bool outsideExists; // whether e/secret is there before the run
    };
    const Case cases[] = {
        {"a symbolic link to a file elsewhere",
         [](std::error_code& failed) { fs::create_symlink("../e/secret", "d/n.BAK", failed); },
         true},
        {"a symbolic link that leads nowhere",
         [](std::error_code& failed) { fs::create_symlink("../e/secret", "d/n.BAK", failed); },
         false},
        {"a hard link to an unrelated file",
         [](std::error_code& failed) { fs::create_hard_link("e/secret", "d/n.BAK", failed); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        fs::create_directory("d");
        fs::create_directory("e");
        WriteBytes("d/n.txt", "new\n");
        if (c.outsideExists) {
            WriteBytes("e/secret", "private\n");
            // These permissions are checked again at the end: giving the backup the permissions of
            // n.txt through the link would change them here.
            fs::permissions("e/secret", fs::perms::owner_read | fs::perms::owner_write);
        }
        std::error_code failed;
        c.make(failed);
        if (failed)
            GTEST_SKIP() << "no such links here: " << failed.message();
        EXPECT_EQ(Convert("d/n.txt"), "");
        EXPECT_EQ(ReadBytes("d/n.txt"), "new\r\n");
        // is_symlink looks at the name itself, whereas reading d/n.BAK would follow a link. Only
        // the two checks together show that a plain file with the right bytes stands there.
        EXPECT_FALSE(fs::is_symlink("d/n.BAK"));
        EXPECT_EQ(ReadBytes("d/n.BAK"), "new\n");
        EXPECT_EQ(NamesIn("d"), (std::set<std::string>{"n.txt", "n.BAK"}));
        if (c.outsideExists) {
            EXPECT_EQ(ReadBytes("e/secret"), "private\n");
            EXPECT_EQ(fs::status("e/secret").permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
        } else {
            EXPECT_FALSE(Exists("e/secret"));
        }
    }
}

// A folder cannot be replaced by a file through a rename, so the backup cannot take its name. The
// file must end up with its old bytes, and the folder must keep its contents.
TEST(ConvertFile, AFolderAtTheBackupNameLeavesTheFileAsItWas) {
    ScopedTempDir dir;
    WriteBytes("n.txt", "one\n");
    std::filesystem::create_directory("n.BAK");
    WriteBytes("n.BAK/inside", "kept\n");
    const std::string report = Convert("n.txt");
    // Only the start of the report is compared, because the error for a folder in the way differs
    // between systems.
    EXPECT_TRUE(report.starts_with("\a\r\nBackup File Error !\r\n: ")) << report;
    EXPECT_EQ(ReadBytes("n.txt"), "one\n");
    EXPECT_EQ(ReadBytes("n.BAK/inside"), "kept\n");
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"n.txt", "n.BAK"}));
}

// Converts the bare names in the current folder as one run does.
void ConvertInOneRun(std::initializer_list<const char*> names) {
    // The run is given no system of its own, so callers install one with ScopedSystem first. One
    // object handles all the names, in the order given, which is what lets a test see how one file
    // affects the next.
    ConversionRun run("");
    for (const char* name : names)
        run.Convert(name);
    run.Finish();
}

// report.c and report.txt share report.BAK. A rewrite of the first that
// fails gives it back, and the second is converted as ever; where even the
// giving back fails, the first file's old bytes stay in a copy of their
// own that the second file's backup does not touch.
TEST(ConvertFile, AFailedRewriteLosesNothingOfAFileThatSharesItsBackup) {
    const std::string first = Lines(10, "\n");
    for (bool givingBackFails : {false, true}) {
        SCOPED_TRACE(givingBackFails ? "giving back fails too" : "giving back works");
        ScopedTempDir dir;
        WriteBytes("report.c", first);
        WriteBytes("report.txt", "second\n");
        FaultSystem faults;
        // report.c is converted first, so the first write of the run belongs to it and report.txt
        // meets no fault.
        faults.FailNth(CallKind::Write, 1, Errc::NoSpace);
        if (givingBackFails)
            faults.AlsoFailNth(CallKind::SetLength, 1, Errc::NoSpace);
        // Calls pass through the capture to the faults, so one run has both its standard error
        // recorded and its failures injected.
        CaptureSystem capture(faults);
        {
            // The block ends the installation before the checks, so the results are read only
            // after the run is over and its system is no longer in place.
            ScopedSystem installed(capture);
            ConvertInOneRun({"report.c", "report.txt"});
        }
        // One report for two files: report.c is told once even when giving it back fails too, and
        // report.txt gives none.
        EXPECT_EQ(capture.error(),
                  "\a\r\nWrite Output File Error !\r\n: No space left on device\r\n");
        EXPECT_EQ(ReadBytes("report.txt"), "second\r\n");
        EXPECT_EQ(ReadBytes("report.BAK"), "second\n");
        if (givingBackFails) {
            EXPECT_EQ(testing_support::JournalBytes("report.c"), first);
        } else {
            EXPECT_EQ(ReadBytes("report.c"), first);
            // Once the file has its old bytes again, no copy of its own may remain, or a later run
            // could take it for unfinished work.
            EXPECT_EQ(testing_support::JournalBytes("report.c"), "<missing>");
        }
        // Failing paths must close what they opened as well.
        EXPECT_EQ(faults.OpenFiles(), 0u);
    }
}

// A rewrite that ends well leaves the backup free for the next file.
TEST(ConvertFile, ASharedBackupIsReplacedByTheNextFileAfterASuccess) {
    ScopedTempDir dir;
    WriteBytes("report.c", "first\n");
    WriteBytes("report.txt", "second\n");
    // The real system without faults, wrapped only to record standard error.
    CaptureSystem capture(platform::Native());
    {
        ScopedSystem installed(capture);
        ConvertInOneRun({"report.c", "report.txt"});
    }
    EXPECT_EQ(capture.error(), "");
    // The second file's old bytes replace the first's, so after a run without failures "first\n"
    // is no longer kept in the backup.
    EXPECT_EQ(ReadBytes("report.BAK"), "second\n");
    EXPECT_EQ(ReadBytes("report.c"), "first\r\n");
}

// A disk that fills up: every copy from the second on fails. Each of those
// files is reported and left as it was, with its older backup whole.
TEST(ConvertFile, ADiskThatFillsUpLeavesEveryLaterFileAndBackupAsItWas) {
    ScopedTempDir dir;
    for (const char* name : {"a", "b", "c"}) {
        WriteBytes(std::string(name) + ".txt", "text\n");
        WriteBytes(std::string(name) + ".BAK", "older\n");
    }
    // Each file takes two Copy calls, so a.txt uses 1 and 2 and is converted. Call 3 is the first
    // for b.txt and call 4 the first for c.txt; both fail.
    FaultSystem faults;
    // Each file's copy is made, then filled.
    faults.FailFrom(CallKind::Copy, 3, Errc::NoSpace);
    CaptureSystem capture(faults);
    {
        ScopedSystem installed(capture);
        ConvertInOneRun({"a.txt", "b.txt", "c.txt"});
    }
    const std::string report = "\a\r\nBackup File Error !\r\n: No space left on device\r\n";
    // One report for b.txt and one for c.txt: the run goes on after a file that fails.
    EXPECT_EQ(capture.error(), report + report);
    EXPECT_EQ(ReadBytes("a.txt"), "text\r\n");
    EXPECT_EQ(ReadBytes("a.BAK"), "text\n");
    for (const char* name : {"b", "c"}) {
        EXPECT_EQ(ReadBytes(std::string(name) + ".txt"), "text\n");
        EXPECT_EQ(ReadBytes(std::string(name) + ".BAK"), "older\n");
    }
    // Three files and three backups; no half-made copy remains.
    EXPECT_EQ(NamesIn(".").size(), 6u);
}

} // namespace
