// The files of a run that have more than one name: each is converted once,
// and a want of memory can only refuse conversions.
#include "backup/converted_files.h"
#include "tests/support/heap_watch.h"

#include <gtest/gtest.h>

namespace {

using containers_testing::HeapWatch;

// Feeds hand-made file records, not real files, to a ConvertedFiles and checks what Seen answers.
// An answer depends on the earlier calls on the same object, so each test keeps one ConvertedFiles
// and the order of its calls matters. FileOf sets only the identity and the link count, always on
// volume 1.
platform::FileToConvert FileOf(std::uint64_t index, std::uint32_t links) {
    platform::FileToConvert file;
    file.identity = {1, index};
    file.links = links;
    return file;
}

TEST(ConvertedFilesTest, AFileWithSeveralNamesIsSeenFromItsSecondName) {
    struct Step {
        const char* behaviour;
        platform::FileToConvert file;
        bool seen;
    };
    // The steps share one object: index 2 is new at the third step and seen at the fifth, while
    // the last step has index 2 on volume 2 and is new again.
    const Step steps[] = {
        {"a file of one name is never remembered", FileOf(1, 1), false},
        {"nor seen when it comes again", FileOf(1, 1), false},
        {"the first name of a file with two", FileOf(2, 2), false},
        {"another file with two names", FileOf(3, 2), false},
        {"the second name of the first", FileOf(2, 2), true},
        {"the second name of the other", FileOf(3, 2), true},
        {"the same index on another volume is another file",
         {{}, {}, {}, {}, {}, {2, 2}, 2, {}, {}},
         false},
    };
    ConvertedFiles converted;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.behaviour);
        EXPECT_EQ(converted.Seen(step.file), step.seen);
    }
}

TEST(ConvertedFilesTest, AFileThatCannotBeRememberedMakesEveryLaterOneWithSeveralNamesSeen) {
    ConvertedFiles converted;
    HeapWatch heap;
    heap.FailEveryRequest(true);
    EXPECT_FALSE(converted.Seen(FileOf(1, 2))) << "the first is converted all the same";
    // Requests succeed again, yet the answers stay changed: file 2 was never asked about and still
    // counts as seen.
    heap.FailEveryRequest(false);
    EXPECT_TRUE(converted.Seen(FileOf(2, 3))) << "a file never met counts as converted";
    EXPECT_TRUE(converted.Seen(FileOf(1, 2)));
    EXPECT_FALSE(converted.Seen(FileOf(4, 1))) << "a file of one name is still converted";
}

} // namespace
