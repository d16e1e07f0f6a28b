// ConvertFile on real files saved in UTF-16 with their mark: what the file
// and its backup hold, however the reads cut the file; that a file already
// in CR LF units is not written; and that a file a stopped run left half
// written is given back and converted by the same rule.
#include "tests/run/convert_through.h"
#include "tests/support/capture_system.h"
#include "tests/support/fault_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using testing_support::CallKind;
using testing_support::Exists;
using testing_support::FaultSystem;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// Low byte first: the mark U+FEFF becomes FF FE and a line feed 0A 00. No mark is added here, so
// the text must bring its own.
std::string Little(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// High byte first, so the same mark becomes FE FF and a line feed 00 0A.
std::string Big(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// `count` lines of `width` letters ended by `ending`, after the mark.
std::u16string Lines(int count, int width, const std::u16string& ending) {
    std::u16string text = u"\uFEFF";
    // The letter changes from line to line and returns to 'a' at the 27th, so a piece lost or put
    // in the wrong place shows up in the comparison.
    for (int i = 0; i < count; ++i)
        text +=
            std::u16string(static_cast<std::size_t>(width), static_cast<char16_t>(u'a' + i % 26)) +
            ending;
    return text;
}

// Two cases need care. The odd-length one is 7 bytes, FF FE 61 00 0A 00 0A, and each 0A gets a 0D
// before it without regard to units, which gives 9 bytes. The one with only the mark keeps its
// bytes, yet a backup is still expected.
TEST(Utf16Conversion, RewritesTheFileInItsUnitsAndKeepsTheOldBytesInTheBackup) {
    const struct {
        const char* behaviour;
        std::string before;
        std::string after;
    } cases[] = {
        {"little-endian LF lines", Little(u"\uFEFFone\ntwo\n"), Little(u"\uFEFFone\r\ntwo\r\n")},
        {"big-endian LF lines", Big(u"\uFEFFone\ntwo\n"), Big(u"\uFEFFone\r\ntwo\r\n")},
        {"CR LF and a lone CR stay", Little(u"\uFEFFa\r\nb\rc\n"), Little(u"\uFEFFa\r\nb\rc\r\n")},
        {"U+001A ends the text",
         Big(u"\uFEFFa\n\x1A"
             u"b\n"),
         Big(u"\uFEFFa\r\n")},
        {"only the mark", Little(u"\uFEFF"), Little(u"\uFEFF")},
        {"odd length: byte by byte", Little(u"\uFEFFa\n") + "\n",
         std::string("\xFF\xFE"
                     "a\0\r\n\0\r\n",
                     9)},
        {"lines across many pieces", Little(Lines(40, 300, u"\n")),
         Little(Lines(40, 300, u"\r\n"))},
        {"big-endian lines across many pieces", Big(Lines(40, 300, u"\n")),
         Big(Lines(40, 300, u"\r\n"))},
    };
    for (const auto& c : cases) {
        // Pieces of one byte, of an odd size, and as the conversion reads.
        for (std::int32_t readLimit : {0, 4095, 1}) {
            // A limit of 4095 ends the first read between the two bytes of a unit, and a limit of
            // 1 splits every unit and every CR LF pair; the result must be the same as with whole
            // reads.
            SCOPED_TRACE(c.behaviour + std::string(", reads of ") + std::to_string(readLimit));
            ScopedTempDir dir;
            WriteBytes("case.txt", c.before);
            FaultSystem faults;
            EXPECT_EQ(ConvertThrough("case.txt", faults, readLimit), "");
            EXPECT_EQ(ReadBytes("case.txt"), c.after);
            EXPECT_EQ(ReadBytes("case.BAK"), c.before);
        }
    }
}

TEST(Utf16Conversion, AFileAlreadyInCrLfUnitsIsNotWritten) {
    for (const std::string& text :
         {Little(Lines(40, 300, u"\r\n")), Big(Lines(40, 300, u"\r\n"))}) {
        for (std::int32_t readLimit : {0, 4096}) {
            SCOPED_TRACE("reads of " + std::to_string(readLimit));
            ScopedTempDir dir;
            WriteBytes("same.txt", text);
            FaultSystem faults;
            EXPECT_EQ(ConvertThrough("same.txt", faults, readLimit), "");
            EXPECT_EQ(ReadBytes("same.txt"), text);
            // The fault system is new for each pass, so this counts the writes of this one
            // conversion.
            EXPECT_EQ(faults.Calls(CallKind::Write), 0);
        }
    }
}

// The copy under the journal name holds the old bytes, and the file is a mixture of old and new.
// The result must come from the copy: converting the mixture itself would keep its damage.
TEST(Utf16Conversion, AFileAStoppedRunLeftHalfWrittenIsGivenBackAndConverted) {
    // The old text is 40042 bytes and the converted one 40082, so the last case adds 40 NULs. The
    // two first differ at byte 2002, the first line's end, so the cuts at 4096 and 5000 join text
    // that no longer lines up.
    const std::string old = Little(Lines(20, 1000, u"\n"));
    const std::string converted = Little(Lines(20, 1000, u"\r\n"));
    const struct {
        const char* behaviour;
        std::string file;
    } cases[] = {
        {"new bytes that stop inside a block", converted.substr(0, 5000) + old.substr(5000)},
        {"new and old blocks", converted.substr(0, 4096) + old.substr(4096, 4096) +
                                   converted.substr(8192, 4096) + old.substr(12288)},
        {"its old bytes, then NUL up to its new length",
         old + std::string(converted.size() - old.size(), '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        WriteBytes("notes.txt", c.file);
        WriteBytes("notes.txt.~00", old);
        FaultSystem faults;
        EXPECT_EQ(ConvertThrough("notes.txt", faults, 0), "");
        EXPECT_TRUE(ReadBytes("notes.txt") == converted) << "not converted from its old bytes";
        // The backup must be the old bytes from the copy, not the half-written file found at the
        // start.
        EXPECT_TRUE(ReadBytes("notes.BAK") == old);
        EXPECT_FALSE(Exists("notes.txt.~00")) << "the copy was left behind";
    }
}

} // namespace
