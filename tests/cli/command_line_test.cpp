// The split of a whole command line, as the program does it on Windows.
#include "cli/command_line.h"
#include "tests/support/code_pages.h"
#include "tests/support/heap_watch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// Runs SplitArguments on whole command lines and compares the arguments with a table, then refuses
// its memory requests one at a time. Split copies the arguments into strings, which outlive the
// split object, and checks on each call that the split succeeded and that its list ends in a null
// pointer. Each case carries its own lead bytes, since the same line can split differently under
// different ones.
Arguments Split(const char* line, const platform::LeadBytes& leadBytes) {
    const SplitArguments split(line, leadBytes);
    EXPECT_TRUE(split.ok());
    Arguments arguments;
    for (std::int32_t i = 0; i < split.Count(); ++i)
        arguments.emplace_back(split.Values()[i]);
    // The value list has one slot more than Count(), as argv does in C, so reading at index
    // Count() is within it.
    EXPECT_EQ(split.Values()[split.Count()], nullptr) << "the list ends in a null pointer";
    return arguments;
}

struct Case {
    const char* behaviour;
    const char* line;
    platform::LeadBytes leadBytes;
    Arguments expected;
};

// The entries of kCases copy both tables, so these are defined above it: objects in one file are
// initialised in the order of their definitions.
const platform::LeadBytes kNoLeadBytes;
const platform::LeadBytes& kShiftJis = testing_support::kCodePage932;

// Two cases worth tracing. In "a""b c" the doubled quote gives one quote and ends the quoted part,
// so the blank after b separates, and the last quote opens a part that adds nothing to c. The
// bytes 0x95 0x5C before a quote are one character under code page 932, so the quote closes the
// argument; without lead bytes the 0x5C is a backslash that makes the quote literal and is itself
// dropped.
const Case kCases[] = {
    // Rule 1: blanks outside quotes separate, nothing else does.
    {"a run of spaces and tabs separates", "eolmend  a \t b", kNoLeadBytes, {"eolmend", "a", "b"}},
    {"blanks before and after the arguments make none",
     "eolmend \t *.txt \t ",
     kNoLeadBytes,
     {"eolmend", "*.txt"}},
    {"no argument at all", "eolmend", kNoLeadBytes, {"eolmend"}},
    {"other punctuation does not separate",
     "eolmend a,b;c|d",
     kNoLeadBytes,
     {"eolmend", "a,b;c|d"}},
    // Rule 2: double quotes group and are removed.
    {"quotes keep blanks inside one argument",
     "eolmend \"my notes *.txt\"",
     kNoLeadBytes,
     {"eolmend", "my notes *.txt"}},
    {"a quoted part may sit inside a word",
     "eolmend a\"b c\"d",
     kNoLeadBytes,
     {"eolmend", "ab cd"}},
    {"an empty pair of quotes is one empty argument",
     "eolmend \"\"",
     kNoLeadBytes,
     {"eolmend", ""}},
    {"two quotes inside a quoted part give one and close it",
     "eolmend \"a\"\"b c\"",
     kNoLeadBytes,
     {"eolmend", "a\"b", "c"}},
    {"an unclosed quote runs to the end", "eolmend \"a b", kNoLeadBytes, {"eolmend", "a b"}},
    // Rule 3: backslashes count only before a double quote.
    {"backslashes before no quote are ordinary",
     "eolmend sub\\\\dir\\*.txt",
     kNoLeadBytes,
     {"eolmend", "sub\\\\dir\\*.txt"}},
    {"a trailing backslash stays", "eolmend dir\\", kNoLeadBytes, {"eolmend", "dir\\"}},
    {"2n backslashes and a quote give n and the quote groups",
     "eolmend \"a\\\\\" b",
     kNoLeadBytes,
     {"eolmend", "a\\", "b"}},
    {"2n+1 backslashes and a quote give n and a literal quote",
     "eolmend a\\\\\\\"b",
     kNoLeadBytes,
     {"eolmend", "a\\\"b"}},
    {"one backslash makes a quote literal",
     "eolmend \\\"a b\\\"",
     kNoLeadBytes,
     {"eolmend", "\"a", "b\""}},
    // Rule 4: a two-byte character is taken whole.
    {"a trail byte 0x5C before a quote is no backslash",
     "eolmend \"x \x95\x5C\"",
     kShiftJis,
     {"eolmend", "x \x95\x5C"}},
    {"without lead bytes the same 0x5C makes the quote literal",
     "eolmend \"x \x95\x5C\"",
     kNoLeadBytes,
     {"eolmend", "x \x95\""}},
    {"a trail byte with the value of a blank or a quote is neither",
     "eolmend \x81 \x81\"x y",
     platform::LeadBytes{{0x81, 0x81}},
     {"eolmend", "\x81 \x81\"x", "y"}},
    {"a lead byte before the end stands alone", "eolmend a\x95", kShiftJis, {"eolmend", "a\x95"}},
    // Rule 5: nothing is expanded.
    {"wildcards arrive as typed", "eolmend *.* ?", kNoLeadBytes, {"eolmend", "*.*", "?"}},
    // The program's name: quotes group, backslashes are plain.
    {"a quoted program name keeps its blanks and backslashes",
     "\"C:\\Program Files\\eolmend.exe\" a",
     kNoLeadBytes,
     {"C:\\Program Files\\eolmend.exe", "a"}},
    {"a backslash before a quote in the program name is plain",
     "C:\\x\\\"y z\" a",
     kNoLeadBytes,
     {"C:\\x\\y z", "a"}},
    {"the program name takes two-byte characters whole",
     "\x95\x5C\"x y\" a",
     kShiftJis,
     {"\x95\x5Cx y", "a"}},
};

TEST(SplitArgumentsTest, FollowsTheRulesOfCProgramsOnWindows) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(Split(c.line, c.leadBytes), c.expected);
    }
}

// The split's blocks come through the program's one door to memory: where
// either is refused there are no arguments, and nothing is kept.
TEST(SplitArgumentsTest, ALineThatMemoryCannotHoldGivesNoArguments) {
    // Both blocks are asked for even when the first is refused, so the counts are the same in
    // either round: two requests, and one release for the block that was granted.
    for (int nth : {1, 2}) {
        SCOPED_TRACE("block " + std::to_string(nth) + " refused");
        containers_testing::HeapWatch heap;
        heap.FailRequest(nth);
        {
            // The inner block destroys the split before the counts are read, so whatever its
            // destructor gives back is included.
            const SplitArguments split("eolmend *.txt", kNoLeadBytes);
            EXPECT_FALSE(split.ok());
        }
        ASSERT_EQ(heap.requests.size(), 2u) << "the text's block and the arguments' block";
        EXPECT_EQ(heap.released.size(), 1u) << "the block that was had is given back";
    }
}

} // namespace
