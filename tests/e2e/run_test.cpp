// The program as a user meets it: files in a fresh folder, one run of the
// built binary, then the files, the backups, standard output, standard
// error and the exit status.
#include "tests/e2e/system_access.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::Outcome;
using testing_support::Exists;
using testing_support::NamesIn;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// The literals and the EOLMEND_CONTACT macro are joined at compile time, so the macro must be a
// string literal. The line ends are spelled out as CR LF because the captured output is compared
// byte for byte.
const std::string kUsageScreen =
    "\r\n\r\n-*-   eolmend 1.1   *   the eolmend authors   -*-\r\n"
    "\r\nUnix to DOS EOL converter\r\n"
    "\r\nUsage: eolmend.com wildcards\r\n"
    "\r\ncomplains_n_suggestions direct to " EOLMEND_CONTACT "\r\n\r\n";

// Removes what is in the folder but not the folder itself, so the tests that loop over cases can
// go on using relative names in it. It also takes whole subfolders, such as the "sub" of an
// earlier case.
void Empty(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// A small UTF-8 and UTF-16 codec for the texts of these tests: UTF-8 made
// into 16-bit units, surrogate pairs for characters past U+FFFF, and back.
std::u16string Utf16Of(const std::string& utf8) {
    // The input must be well-formed UTF-8: the lead byte alone decides how many bytes are taken,
    // and the bytes after it are not checked.
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For C3 B6 the lead gives 3, and the loop makes 3 << 6 | 0x36 = U+00F6. A
        // one-byte character is taken whole, since the mask would cut its high bit.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(length);
        // U+1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, give the unit D83D and its lower
        // ten bits, 0x200, give DE00.
        if (code > 0xFFFF) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
    return units;
}

// The text of UTF-16 bytes in `littleEndian` order or the other, as UTF-8;
// "(not UTF-16)" where a unit is cut or a surrogate stands alone.
std::string TextOfUtf16(const std::string& bytes, bool littleEndian) {
    const std::string broken = "(not UTF-16)";
    // With an even count of bytes, the read of two bytes at each i in the loop stays inside the
    // string.
    if (bytes.size() % 2 != 0)
        return broken;
    std::string utf8;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // Reads the unit that starts at byte `at`; the caller makes sure that two bytes are there.
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the
        // other half. FF FE in little-endian order and FE FF in the other both give 0xFEFF.
        const auto unitAt = [&](std::size_t at) {
            const auto first = static_cast<unsigned char>(bytes[at]);
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            return static_cast<char32_t>(littleEndian ? first | second << 8 : first << 8 | second);
        };
        char32_t code = unitAt(i);
        // A low surrogate is valid only as the second half of a pair, and the branch below steps
        // over those, so one met here stands alone.
        if (code >= 0xDC00 && code < 0xE000)
            return broken;
        if (code >= 0xD800 && code < 0xDC00) {
            // The size test must come first: it keeps unitAt from reading past the end when the
            // text stops after a high surrogate.
            if (i + 2 >= bytes.size() || unitAt(i + 2) < 0xDC00 || unitAt(i + 2) >= 0xE000)
                return broken;
            // The reverse of the split in Utf16Of: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            // Steps over the low surrogate; the loop's own step then passes the high one.
            i += 2;
        }
        // The size of the code decides the number of UTF-8 bytes, with six bits in each byte after
        // the first. U+00F6 becomes C3 B6 and U+8868 becomes E8 A1 A8. Shifts bind tighter than
        // the bitwise or, so the first bytes need no parentheses.
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | code >> 6);
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | code >> 12);
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | code >> 18);
            utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// Adds no mark of its own: the bytes begin with one only if the units begin with U+FEFF, which
// becomes FF FE in little-endian order and FE FF otherwise.
std::string Utf16Bytes(const std::u16string& units, bool littleEndian) {
    std::string bytes;
    for (char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

// Gives each test a working folder and a separate folder for the captured output. GoogleTest makes
// a new fixture object for each test, so no files pass from one test to the next, but cases looped
// over inside one test share the folder and must call Empty.
class EolmendRunTest : public testing::Test {
protected:
    // The status must be 0 even in the tests that expect an error message, so failures show only
    // in the text on standard error. A program that did not start leaves the status at -1 and
    // fails both checks. These are EXPECTs because an ASSERT cannot be used in a function that
    // returns a value.
    Outcome Run(const std::vector<std::string>& arguments) {
        Outcome outcome = e2e::RunEolmend(arguments, capture_.path());
        EXPECT_TRUE(outcome.started) << "the program could not be started";
        EXPECT_EQ(outcome.status, 0) << "the exit status is always 0";
        return outcome;
    }

    fs::path Folder() const { return folder_.path(); }

    // Made first, so the working folder made after it holds nothing of the run's own.
    ScopedTempDir capture_;
    ScopedTempDir folder_;
};

TEST_F(EolmendRunTest, ArgumentsAskForTheUsageScreenOrNameAPattern) {
    struct Case {
        const char* behaviour;
        std::vector<std::string> arguments;
        bool usage;
        bool convertsHelpFile; // the file named "-help" in the folder
    };
    // With two arguments the count alone brings the usage screen: "-help" by itself is a pattern
    // and would convert the file of that name. Only the one-letter forms and the question marks
    // ask for help when given alone.
    const Case cases[] = {
        {"no argument", {}, true, false},
        {"two arguments", {"-help", "notes.txt"}, true, false},
        {"a question mark", {"?"}, true, false},
        {"slash question mark", {"/?"}, true, false},
        {"dash question mark", {"-?"}, true, false},
        {"slash h", {"/h"}, true, false},
        {"dash h", {"-h"}, true, false},
        {"slash capital H", {"/H"}, true, false},
        {"dash capital H", {"-H"}, true, false},
        {"slash help is a pattern", {"/help"}, false, false},
        {"dash help is a pattern that matches the file -help", {"-help"}, false, true},
        {"a pattern matches in either case", {"-HELP"}, false, true},
        {"an empty argument is a pattern that matches nothing", {""}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Empty(Folder());
        WriteBytes("-help", "h\n");
        WriteBytes("notes.txt", "n\n");

        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.out, c.usage ? kUsageScreen : "");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(ReadBytes("-help"), c.convertsHelpFile ? "h\r\n" : "h\n");
        EXPECT_EQ(ReadBytes("notes.txt"), "n\n");
        const std::set<std::string> backups =
            c.convertsHelpFile ? std::set<std::string>{"-help.BAK"} : std::set<std::string>{};
        // What is left after taking out the two input files is what the run made, so a stray
        // temporary file fails the test as well as a missing backup.
        std::set<std::string> made = NamesIn(Folder());
        made.erase("-help");
        made.erase("notes.txt");
        EXPECT_EQ(made, backups);
    }
}

TEST_F(EolmendRunTest, ConvertsEveryMatchingFileInNameOrderAndNoBackupOfTheRun) {
    // b.a and b.Z share the backup b.BAK, which ends with the content of the
    // one converted last: b.Z when letter case is ignored, b.a in byte order.
    WriteBytes("b.Z", "zulu\n");
    WriteBytes("b.a", "alpha\n");
    WriteBytes("lines.txt", "one\ntwo\n\nfour");
    // Already in DOS form: its bytes must stay the same, yet the run still makes a backup of it.
    WriteBytes("dos.txt", "ok\r\nstill ok\r\n");
    // Three kinds of line end in one file: the lone CR stays, the lone LF gains a CR, and the CR
    // LF must not become CR CR LF.
    WriteBytes("mixed.txt", "cr\rlf\ncrlf\r\n");
    fs::create_directory("folder.txt");

    const Outcome outcome = Run({"*"});

    EXPECT_EQ(outcome.out, "");
    // A backup taken up by "*" would be its own backup and bring the "Backup File Error" message
    // that FileThatIsItsOwnBackupIsReportedAndLeftAsItWas expects.
    EXPECT_EQ(outcome.err, "") << "a backup of this run was picked up, or a directory converted";
    EXPECT_EQ(ReadBytes("b.a"), "alpha\r\n");
    EXPECT_EQ(ReadBytes("b.Z"), "zulu\r\n");
    // b.a is converted first and leaves "alpha" in b.BAK, then b.Z replaces it with "zulu". In
    // byte order 'Z' (0x5A) comes before 'a' (0x61), and the backup would end as "alpha".
    EXPECT_EQ(ReadBytes("b.BAK"), "zulu\n");
    EXPECT_EQ(ReadBytes("lines.txt"), "one\r\ntwo\r\n\r\nfour");
    EXPECT_EQ(ReadBytes("lines.BAK"), "one\ntwo\n\nfour");
    EXPECT_EQ(ReadBytes("dos.txt"), "ok\r\nstill ok\r\n");
    EXPECT_EQ(ReadBytes("dos.BAK"), "ok\r\nstill ok\r\n");
    EXPECT_EQ(ReadBytes("mixed.txt"), "cr\rlf\r\ncrlf\r\n");
    EXPECT_TRUE(fs::is_directory("folder.txt"));
    EXPECT_EQ(NamesIn(Folder()),
              (std::set<std::string>{"b.a", "b.Z", "b.BAK", "lines.txt", "lines.BAK", "dos.txt",
                                     "dos.BAK", "mixed.txt", "mixed.BAK", "folder.txt"}));
}

TEST_F(EolmendRunTest, PatternEndingInADotConvertsTheNamesWithoutADot) {
    struct Case {
        const char* behaviour;
        const char* pattern;
        std::set<std::string> converted;
    };
    std::vector<Case> cases = {
        {"a name and a dot: that name", "noext.", {"noext"}},
        {"in either case", "MAKEFILE.", {"Makefile"}},
        {"a question mark and a dot: the one-letter name", "?.", {"x"}},
    };
    // The Windows build asks the system's search, and Wine's, unlike that of
    // Windows, takes "*." for "*".
    if (fs::path::preferred_separator != '\\')
        cases.push_back({"star dot: every name without a dot", "*.", {"noext", "Makefile", "x"}});
    // ".profile" has a dot, though a leading one, so even "*." must leave it alone.
    const std::vector<std::string> files = {"noext", "Makefile", "x", "notes.txt", ".profile"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Empty(Folder());
        // Each file holds its own name, so text that landed in the wrong file would show.
        for (const std::string& file : files)
            WriteBytes(file, file + "\n");

        const Outcome outcome = Run({c.pattern});

        EXPECT_EQ(outcome.err, "");
        std::set<std::string> expectedNames(files.begin(), files.end());
        for (const std::string& file : files) {
            const bool converted = c.converted.count(file) != 0;
            EXPECT_EQ(ReadBytes(file), file + (converted ? "\r\n" : "\n")) << file;
            // None of the files that these patterns convert has an extension to replace, so .BAK
            // is added to the whole name: Makefile gives Makefile.BAK.
            if (converted)
                expectedNames.insert(file + ".BAK");
        }
        EXPECT_EQ(NamesIn(Folder()), expectedNames);
    }
}

// Where letter case makes different files, each spelling is a file that the
// pattern matched, converted from and into a backup of its own.
TEST_F(EolmendRunTest, ConvertsEachOfNamesThatDifferOnlyInCaseWhereCaseMakesThemFiles) {
    if (fs::path::preferred_separator == '\\')
        GTEST_SKIP() << "on Windows names that differ only in case name one file";
    WriteBytes("README.TXT", "upper\n");
    WriteBytes("Readme.txt", "title\n");
    WriteBytes("readme.txt", "lower\n");
    // Where the file system folds case, the three writes above go to one file, and fewer than
    // three names are found.
    if (NamesIn(Folder()).size() != 3)
        GTEST_SKIP() << "this file system keeps no two names that differ only in case";

    const Outcome outcome = Run({"*.txt"});

    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadBytes("README.TXT"), "upper\r\n");
    EXPECT_EQ(ReadBytes("Readme.txt"), "title\r\n");
    EXPECT_EQ(ReadBytes("readme.txt"), "lower\r\n");
    // The backup keeps the spelling of the stem, which is what gives the three files three backups
    // where case counts.
    EXPECT_EQ(ReadBytes("README.BAK"), "upper\n");
    EXPECT_EQ(ReadBytes("Readme.BAK"), "title\n");
    EXPECT_EQ(ReadBytes("readme.BAK"), "lower\n");
    EXPECT_EQ(NamesIn(Folder()), (std::set<std::string>{"README.TXT", "Readme.txt", "readme.txt",
                                                        "README.BAK", "Readme.BAK", "readme.BAK"}));
}

// Where letter case does not make different files, two spellings found in
// one folder are one file to the run.
TEST_F(EolmendRunTest, ConvertsOnlyOneOfTwoNamesThatDifferOnlyInCase) {
    if (fs::path::preferred_separator != '\\')
        GTEST_SKIP() << "here names that differ only in case are different files";
    WriteBytes("Twin.txt", "upper\n");
    WriteBytes("twin.txt", "lower\n");
    if (NamesIn(Folder()).size() != 2)
        GTEST_SKIP() << "this file system keeps no two names that differ only in case";

    const Outcome outcome = Run({"*.txt"});

    EXPECT_EQ(outcome.err, "");
    // Which of the two spellings is taken is left open: the test accepts either, then checks that
    // the other still holds its old text.
    const bool upperConverted = ReadBytes("Twin.txt") == "upper\r\n";
    const bool lowerConverted = ReadBytes("twin.txt") == "lower\r\n";
    EXPECT_NE(upperConverted, lowerConverted) << "exactly one of the two is converted";
    EXPECT_EQ(ReadBytes(upperConverted ? "twin.txt" : "Twin.txt"),
              upperConverted ? "lower\n" : "upper\n");
    EXPECT_EQ(NamesIn(Folder()).size(), 3u) << "one backup, of the converted one";
}

TEST_F(EolmendRunTest, PatternWithADirectoryPartConvertsTheFilesThere) {
    const bool backslashSeparates = fs::path::preferred_separator == '\\';
    // Empty where paths have no drive, which switches the last case off. With the drive C: that
    // case's pattern is "C:*.txt", with no slash after the colon.
    const std::string drive = fs::current_path().root_name().string();
    struct Case {
        const char* behaviour;
        std::string pattern;
        bool applies;
        bool inSub; // the files converted are those in sub, else those here
    };
    const Case cases[] = {
        {"a relative folder with a slash", "sub/*.txt", true, true},
        {"a relative folder with a backslash, on Windows", "sub\\*.txt", backslashSeparates, true},
        {"an absolute folder", (fs::current_path() / "sub" / "*.txt").string(), true, true},
        {"a drive alone, on Windows: its current folder", drive + "*.txt", !drive.empty(), false},
    };
    for (const Case& c : cases) {
        if (!c.applies)
            continue;
        SCOPED_TRACE(c.behaviour);
        Empty(Folder());
        fs::create_directory("sub");
        // The same name here and in sub, with different text, shows which folder the pattern
        // really reached.
        WriteBytes("a.txt", "here\n");
        WriteBytes("sub/a.txt", "there\n");
        WriteBytes("sub/b.txt", "b\n");
        WriteBytes("sub/c.log", "c\n");

        const Outcome outcome = Run({c.pattern});

        EXPECT_EQ(outcome.err, "");
        if (c.inSub) {
            EXPECT_EQ(ReadBytes("sub/a.txt"), "there\r\n");
            EXPECT_EQ(ReadBytes("sub/a.BAK"), "there\n");
            EXPECT_EQ(ReadBytes("sub/b.txt"), "b\r\n");
            EXPECT_EQ(ReadBytes("sub/b.BAK"), "b\n");
            EXPECT_EQ(ReadBytes("a.txt"), "here\n");
            // The backups belong beside the converted files in sub, so nothing new may appear in
            // this folder.
            EXPECT_EQ(NamesIn(Folder()), (std::set<std::string>{"a.txt", "sub"}));
        } else {
            EXPECT_EQ(ReadBytes("a.txt"), "here\r\n");
            EXPECT_EQ(ReadBytes("a.BAK"), "here\n");
            EXPECT_EQ(ReadBytes("sub/a.txt"), "there\n");
        }
        EXPECT_EQ(ReadBytes("sub/c.log"), "c\n");
    }
}

TEST_F(EolmendRunTest, PatternOf260BytesOrMoreIsRefusedBeforeAnySearch) {
    // "./" repeated keeps the pattern naming a.txt in this folder at any length.
    std::string here;
    // 127 times two bytes is 254; "a.txt" makes 259, the longest pattern accepted, and the added
    // "*" makes 260. The longer pattern would still match a.txt, so the unchanged file shows a
    // refusal and not a failed match.
    for (int i = 0; i < 127; ++i)
        here += "./";
    struct Case {
        const char* behaviour;
        std::string pattern;
        const char* err;
        const char* content;
    };
    const Case cases[] = {
        {"259 bytes are a pattern", here + "a.txt", "", "x\r\n"},
        {"260 bytes are refused", here + "a.txt*", "\a\r\nWildcards Too Long !\r\n", "x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Empty(Folder());
        WriteBytes("a.txt", "x\n");
        const Outcome outcome = Run({c.pattern});
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(ReadBytes("a.txt"), c.content);
    }
}

TEST_F(EolmendRunTest, ConvertsEachOfThreeThousandFiles) {
    constexpr int kFiles = 3000;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        // Starting at 10000 gives every name five digits, from file10000 to file12999, so name
        // order is also number order.
        names.push_back("file" + std::to_string(10000 + i));
        WriteBytes(names.back() + ".txt", names.back() + "\n");
    }

    const Outcome outcome = Run({"*.txt"});

    EXPECT_EQ(outcome.err, "");
    int converted = 0;
    // Counts the files for which both the text and the backup are right, so a broad failure gives
    // one number and not thousands of messages.
    for (const std::string& name : names)
        converted +=
            ReadBytes(name + ".txt") == name + "\r\n" && ReadBytes(name + ".BAK") == name + "\n";
    EXPECT_EQ(converted, kFiles);
    // One backup for each file and nothing else: 6000 names.
    EXPECT_EQ(NamesIn(Folder()).size(), 2u * kFiles);
}

// Putting .BAK in place of the extension of a.BAK gives a.BAK again, so a backup would land on the
// file itself.
TEST_F(EolmendRunTest, FileThatIsItsOwnBackupIsReportedAndLeftAsItWas) {
    WriteBytes("a.BAK", "own\n");
    WriteBytes("b.txt", "next\n");

    const Outcome outcome = Run({"*"});

    EXPECT_EQ(outcome.err, "\a\r\nBackup File Error !\r\n: Permission denied\r\n");
    EXPECT_EQ(ReadBytes("a.BAK"), "own\n");
    EXPECT_EQ(ReadBytes("b.txt"), "next\r\n") << "the run goes on with the next name";
    EXPECT_EQ(NamesIn(Folder()), (std::set<std::string>{"a.BAK", "b.txt", "b.BAK"}));
}

TEST_F(EolmendRunTest, FileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    WriteBytes("a.txt", "protected\n");
    WriteBytes("b.txt", "next\n");
    // Made after the file has its text, since nothing could be written to it later. It is a local
    // object, so its destructor lifts the protection before the fixture's folders are destroyed.
    const e2e::WriteProtection protection(Folder() / "a.txt");
    if (!protection.active())
        GTEST_SKIP() << "no way to keep the tests' user from writing a file here";

    const Outcome outcome = Run({"*.txt"});

    EXPECT_EQ(outcome.err, "\a\r\nOpen Output File Error !\r\n: Permission denied\r\n");
    EXPECT_EQ(ReadBytes("a.txt"), "protected\n");
    // The backup is there although the conversion failed: a file that refuses writing still gets
    // its copy under the backup's name.
    EXPECT_EQ(ReadBytes("a.BAK"), "protected\n");
    EXPECT_EQ(ReadBytes("b.txt"), "next\r\n") << "the run goes on with the next name";
}

// Text saved as UTF-16 with its mark, as Notepad saves "Unicode", keeps
// whole characters: its line ends are CR LF units. UTF-8, with or without
// its mark, is converted byte by byte, which is right for it.
TEST_F(EolmendRunTest, ConvertsUtf16TextInItsUnitsAndUtf8ByteByByte) {
    // Holds characters of one to four UTF-8 bytes, the last a surrogate pair in UTF-16, along with
    // LF, CR LF, an empty line, a lone CR and a last line with no end. Three line ends lack a CR,
    // so the UTF-8 files grow by three bytes and the UTF-16 files by six.
    const std::string text = "\xEF\xBB\xBF" // the mark, U+FEFF
                             "line one\n"
                             "zw\xC3\xB6lf \xE8\xA1\xA8\xE7\xA4\xBA \xF0\x9F\x98\x80\r\n"
                             "\n"
                             "a lone CR\rstays\n"
                             "last line";
    const std::string crLfText = "\xEF\xBB\xBF"
                                 "line one\r\n"
                                 "zw\xC3\xB6lf \xE8\xA1\xA8\xE7\xA4\xBA \xF0\x9F\x98\x80\r\n"
                                 "\r\n"
                                 "a lone CR\rstays\r\n"
                                 "last line";
    const std::string little = Utf16Bytes(Utf16Of(text), true);
    const std::string big = Utf16Bytes(Utf16Of(text), false);
    ASSERT_EQ(little.substr(0, 2), "\xFF\xFE");
    // Checks the test's own codec by a round trip before the results below rely on it; an ASSERT,
    // since they would mean nothing if it failed.
    ASSERT_EQ(TextOfUtf16(little, true), text);
    WriteBytes("little.txt", little);
    WriteBytes("big.txt", big);
    WriteBytes("utf8.txt", text);
    // The mark takes three bytes in UTF-8, so this is the same text without it.
    WriteBytes("plain.txt", text.substr(3));

    const Outcome outcome = Run({"*.txt"});

    EXPECT_EQ(outcome.err, "");
    // Decoding also checks the alignment: a CR put in as a single byte would shift the units after
    // it, and the text would no longer match.
    EXPECT_EQ(TextOfUtf16(ReadBytes("little.txt"), true), crLfText);
    EXPECT_EQ(TextOfUtf16(ReadBytes("big.txt"), false), crLfText);
    EXPECT_EQ(ReadBytes("little.BAK"), little);
    EXPECT_EQ(ReadBytes("big.BAK"), big);
    EXPECT_EQ(ReadBytes("utf8.txt"), crLfText);
    EXPECT_EQ(ReadBytes("plain.txt"), crLfText.substr(3));
}

} // namespace
