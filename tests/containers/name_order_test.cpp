// The order of file names: the 26 ASCII letters without regard to case,
// every other byte by its unsigned value, a name before its longer
// continuations; names that differ only in case equal, or in byte order in
// a list that tells them apart.
#include "containers/pointer_array.h"
#include "tests/containers/array_doubles.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using containers_testing::NameKey;
using containers_testing::NewNameBlock;

struct Case {
    const char* behaviour;
    const char* held;
    const char* sought;
    int expected;
};

// Letters are compared as small letters, which places the bytes between "Z" and "a": underscore is
// 0x5F, above "A" (0x41) but below "a" (0x61), so it sorts before either case. Folding to capitals
// would turn those rows round. In "a\xfe" against "a\x01" a signed char would make 0xfe negative
// and give -1 instead of 1.
const Case kCases[] = {
    {"two empty names are equal", "", "", 0},
    {"a name sorts before its longer continuation", "abc", "abc.txt", -1},
    {"the empty name sorts first", "", "a", -1},
    {"a later letter wins over case", "B", "a", 1},
    {"underscore sorts before a capital letter", "_x", "Ax", -1},
    {"underscore sorts before a small letter", "_x", "ax", -1},
    {"open bracket sorts before capital A", "[", "A", -1},
    {"backquote sorts before capital Z", "`", "Z", -1},
    {"brace sorts after capital Z", "{", "Z", 1},
    {"at sign sorts before small a", "@", "a", -1},
    {"digit sorts before a letter", "9", "A", -1},
    {"byte 0x80 sorts after DEL", "\x80", "\x7f", 1},
    {"a byte from 0x80 up sorts after tilde", "\xe9", "~", 1},
    {"high bytes compare unsigned after a shared start", "a\xfe", "a\x01", 1},
    {"letters above ASCII keep their case", "\xc4", "\xe4", -1},
    {"the first difference decides, not the length", "ab", "b", -1},
};

// Whether or not the list tells case apart: that only breaks ties.
TEST(NameOrder, ComparesEachPairBothWays) {
    for (const std::uint8_t distinguishesCase : {0, 1}) {
        SCOPED_TRACE(distinguishesCase ? "case tells names apart" : "case does not");
        // Holds no names at all: Compare works on the two keys it is given.
        NameList names(0, 0, 0, 1, distinguishesCase);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.behaviour);
            EXPECT_EQ(names.Compare(NameKey(c.held), NameKey(c.sought)), c.expected);
            // Swapping the sides must negate the answer, and 0 stays 0; a sorted list cannot be
            // searched with an order that fails this.
            EXPECT_EQ(names.Compare(NameKey(c.sought), NameKey(c.held)), -c.expected);
        }
    }
}

TEST(NameOrder, NamesThatDifferOnlyInCaseAreEqualOrInByteOrder) {
    struct TwinCase {
        const char* behaviour;
        const char* held;
        const char* sought;
        int expected;             // in a list that does not tell case apart
        int expectedTellingApart; // in one that does
    };
    // Case is looked at only when the names are otherwise equal, and then the first differing byte
    // decides. "aB" against "Ab" gives 1, since "a" (0x61) is above "A" (0x41), although the
    // second letters point the other way. "abc" against "AB" is settled by length before case
    // matters.
    const TwinCase cases[] = {
        {"capitals before small letters", "README.TXT", "readme.txt", 0, -1},
        {"case is looked at in every position", "MiXeD.c", "mIxEd.C", 0, -1},
        {"the first difference in case decides", "aB", "Ab", 0, 1},
        {"a difference in case only at the end", "notes.txT", "notes.txt", 0, -1},
        {"the same bytes are one name", "same", "same", 0, 0},
        {"a longer name comes after, whatever the case", "abc", "AB", 1, 1},
        {"a later letter wins over case", "b", "A", 1, 1},
    };
    NameList equal(0, 0, 0, 1, 0);
    NameList tellingApart(0, 0, 0, 1, 1);
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(equal.Compare(NameKey(c.held), NameKey(c.sought)), c.expected);
        EXPECT_EQ(equal.Compare(NameKey(c.sought), NameKey(c.held)), -c.expected);
        EXPECT_EQ(tellingApart.Compare(NameKey(c.held), NameKey(c.sought)), c.expectedTellingApart);
        EXPECT_EQ(tellingApart.Compare(NameKey(c.sought), NameKey(c.held)),
                  -c.expectedTellingApart);
    }
}

TEST(NameOrder, ListTellsCaseApartOnlyWhenBuiltToAndDefaultsToNot) {
    // Leaves out the fifth argument, which the other lists in these tests pass when case matters.
    NameList byDefault(0, 0, 0, 1);
    EXPECT_EQ(byDefault.distinguishesCase, 0);
    EXPECT_EQ(byDefault.Compare(NameKey("A"), NameKey("a")), 0);
}

TEST(NameOrder, ListHoldsNamesInThatOrder) {
    NameList names(8, 8, 1, 1);
    // Added out of order, so that Add itself has to find each place. The array owns the blocks
    // made here, as its third argument is 1.
    for (const char* name : {"b", "\xe9t\xe9", "abc.txt", "_x", "Ax", "ABC", "a"})
        ASSERT_GE(names.Add(NewNameBlock(name)), 0) << name;

    std::vector<std::string> held;
    for (std::int32_t i = 0; i < names.count; ++i)
        held.emplace_back(static_cast<const char*>(names.GetAt(i)));
    // "a" comes before "ABC" as its shorter start, and "abc.txt" before "Ax" because "b" is below
    // "x". In the last literal the "t" is no hex digit, so the escape before it ends after two
    // digits.
    const std::vector<std::string> expected = {"_x", "a", "ABC", "abc.txt", "Ax", "b", "\xe9t\xe9"};
    EXPECT_EQ(held, expected);
}

} // namespace
