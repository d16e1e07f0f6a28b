// The backup name: the file's name less its extension, then ".BAK", with the
// parts cut to 255 bytes and the second byte of a two-byte character never
// taken for a separator or a dot.
#include "backup/backup_name.h"
#include "tests/support/code_pages.h"
#include "tests/support/text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using platform::LeadBytes;
using testing_support::kCodePage932;
using testing_support::Repeat;

constexpr LeadBytes kNoLeadBytes{};
// No real code page has it, but a table may mark the colon as a lead byte.
constexpr LeadBytes kColonLeads{{':', ':'}};

struct Case {
    const char* behaviour;
    std::string name;
    const LeadBytes* leadBytes;
    std::string backup;
};

TEST(BackupName, IsTheNameWithoutItsExtensionFollowedByBak) {
    const Case cases[] = {
        {"a name without a dot gains .BAK", "readme", &kNoLeadBytes, "readme.BAK"},
        {"only the last extension goes", "a.b.c", &kNoLeadBytes, "a.b.BAK"},
        {"a leading dot begins the extension", ".profile", &kNoLeadBytes, ".BAK"},
        {"a final dot is an empty extension", "name.", &kNoLeadBytes, "name.BAK"},
        {"the extension is BAK whatever the case", "Report.TXT", &kNoLeadBytes, "Report.BAK"},
        {"a file named like its backup keeps the name", "x.BAK", &kNoLeadBytes, "x.BAK"},
        {"the directory part is kept", "sub/notes.txt", &kNoLeadBytes, "sub/notes.BAK"},
        {"a backslash separates too", "sub\\notes.txt", &kNoLeadBytes, "sub\\notes.BAK"},
        {"a dot in the directory part is no extension", "v1.2/readme", &kNoLeadBytes,
         "v1.2/readme.BAK"},
        {"a dot right after the separator begins the extension", "sub/.rc", &kNoLeadBytes,
         "sub/.BAK"},
        {"the drive part is kept", "C:notes.txt", &kNoLeadBytes, "C:notes.BAK"},
        {"drive and directory are kept", "C:\\dir\\notes.txt", &kNoLeadBytes, "C:\\dir\\notes.BAK"},
        {"259 letters keep their first 255", Repeat('n', 259), &kNoLeadBytes,
         Repeat('n', 255) + ".BAK"},
        {"a base of 256 letters keeps 255", Repeat('n', 256) + ".c", &kNoLeadBytes,
         Repeat('n', 255) + ".BAK"},
        {"a directory part of more than 255 bytes is cut and gains a backslash",
         Repeat('d', 300) + "/f.txt", &kNoLeadBytes, Repeat('d', 255) + "\\f.BAK"},
        {"the longest name fits the backup path",
         "C:" + Repeat('d', 300) + "\\" + Repeat('f', 300) + ".txt", &kNoLeadBytes,
         "C:" + Repeat('d', 255) + "\\" + Repeat('f', 255) + ".BAK"},
        // Shift-JIS: 0x95 0x5C is one character whose second byte is '\'.
        {"a trail byte 0x5C is no separator in code page 932", "x.y\x95\x5Cz", &kCodePage932,
         "x.BAK"},
        {"the same bytes without lead bytes hold a separator", "x.y\x95\x5Cz", &kNoLeadBytes,
         "x.y\x95\x5Cz.BAK"},
        {"a trail byte 0x2E is no dot in code page 932", "a.b\x81.c", &kCodePage932, "a.BAK"},
        {"the same bytes without lead bytes have the last dot", "a.b\x81.c", &kNoLeadBytes,
         "a.b\x81.BAK"},
        {"a lead byte before the end stands alone", "ab\x81", &kCodePage932, "ab\x81.BAK"},
        {"a two-byte character at byte 255 is dropped whole", Repeat('x', 254) + "\x81\x40yy",
         &kCodePage932, Repeat('x', 254) + ".BAK"},
        {"a two-byte character ending at byte 255 is kept", Repeat('x', 253) + "\x81\x40yy",
         &kCodePage932, Repeat('x', 253) + "\x81\x40.BAK"},
        {"without lead bytes byte 255 is kept", Repeat('x', 254) + "\x81\x40yy", &kNoLeadBytes,
         Repeat('x', 254) + "\x81.BAK"},
        {"a cut directory whose last character ends in 0x5C gains a backslash",
         Repeat('d', 253) + "\x95\x5C" + "dd/f", &kCodePage932,
         Repeat('d', 253) + "\x95\x5C\\f.BAK"},
        // The drive is taken before the rest is read, so its colon never
        // takes the separator after it into a two-byte character; the
        // separator then ends the directory part, and the base keeps 255.
        {"the drive's colon is no lead byte of the rest", "C:\\" + Repeat('f', 300) + ".txt",
         &kColonLeads, "C:\\" + Repeat('f', 255) + ".BAK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const BackupPath backup = BackupNameOf(c.name.c_str(), *c.leadBytes);
        EXPECT_EQ(std::string(backup.text), c.backup);
        EXPECT_LT(std::strlen(backup.text), static_cast<std::size_t>(kBackupPathSize));
    }
}

} // namespace
