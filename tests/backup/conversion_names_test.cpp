// Whether a file's backup name may lead to the file itself, so that it must
// be looked up before the copy takes it: only where the file has another
// name, or where a file system that folds names could make the two one.
#include "backup/conversion_names.h"

#include <gtest/gtest.h>

namespace {

constexpr platform::LeadBytes kNoLeadBytes{};

TEST(ConversionNames, TheBackupNameIsLookedUpOnlyWhereItMayBeTheFile) {
    struct Case {
        const char* behaviour;
        const char* file;
        std::uint32_t links;
        bool mayBe;
    };
    const Case cases[] = {
        {"a plain name with one link", "notes.txt", 1, false},
        {"a name without an extension", "README", 1, false},
        {"a file with another name, which may be the backup's", "notes.txt", 2, true},
        {"a name that folds onto its backup", "notes.bak", 1, true},
        {"its backup name but for a trailing space, which Windows drops", "notes.BAK ", 1, true},
        {"a name outside ASCII, which folding tables reach", "caf\xc3\xa9.txt", 1, true},
        {"a backup name that may be a short 8.3 name", "LONGNA~1.txt", 1, true},
        {"a name of another length", "notes.bakery", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(BackupMayBeTheFile(NamesOf(c.file, kNoLeadBytes), c.links), c.mayBe);
    }
}

} // namespace
