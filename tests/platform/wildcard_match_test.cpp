// The name rule of the POSIX directory search: Windows wildcard matching.
// The order it hands names out in is held to the name list's in
// tests/containers.
#include "platform/wildcard_match.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs a table of pattern and name pairs through platform::MatchesWildcard and compares each
// answer with the one its row states. The rows share no state, so one can be added, moved or
// dropped without touching the others. Rows that must not match count as much as those that must:
// they catch a matcher that has grown too lenient.
struct MatchCase {
    const char* behaviour;
    // Bytes above 0x7F are written as hex escapes. Such an escape swallows every hex digit after
    // it, so a literal 0-9 or a-f that follows one needs a split string.
    const char* pattern;
    const char* name;
    bool matches;
};

const MatchCase kMatchCases[] = {
    {"a star matches every name", "*", "notes.txt", true},
    {"a star matches a dot file", "*", ".profile", true},
    {"a star matches an empty run", "notes*.txt", "notes.txt", true},
    {"a star and an extension match that extension", "*.txt", "a.txt", true},
    {"an extension must match to the end", "*.txt", "a.txt.bak", false},
    {"an extension is not a prefix of a longer one", "*.c", "a.cpp", false},
    {"a star and an extension match a dot file of that name", "*.profile", ".profile", true},
    {"letters match in either case", "*.TXT", "Notes.txt", true},
    {"only ASCII letters fold", "\xC3\x89*", "\xC3\xA9t\xC3\xA9", false},
    {"a question mark is one character", "?.txt", "a.txt", true},
    {"a question mark is not zero characters", "?.txt", ".txt", false},
    {"a question mark is not two characters", "?.txt", "ab.txt", false},
    {"a question mark takes a two-byte UTF-8 character", "?.txt", "\xC3\xA9.txt", true},
    {"a question mark takes a three-byte UTF-8 character", "?", "\xE8\xA1\xA8", true},
    {"a question mark takes a four-byte UTF-8 character", "?x", "\xF0\x9F\x98\x80x", true},
    {"two question marks are not one UTF-8 character", "??", "\xC3\xA9", false},
    {"a broken sequence is one character per byte", "??", "\xC3(", true},
    {"a star steps over UTF-8 characters whole", "*?", "\xE8\xA1\xA8", true},
    {"a star that takes more lets a literal meet a character's first byte", "*\xE8??",
     "\xE8\xE8\xA1\xA8", true},
    {"an earlier star may take more than the last one can", "*?\xEA*??", "\x16\xE0\xEA\xEA\xB9\xB9",
     true},
    {"star dot star matches a name without a dot", "*.*", "README", true},
    {"star dot star matches a name with several dots", "*.*", "a.b.c", true},
    {"name dot star matches the bare name", "notes.*", "notes", true},
    {"name dot star matches any extension", "notes.*", "NOTES.md", true},
    {"name dot star does not match a longer name", "notes.*", "notes2", false},
    {"name dot star does not match another name", "a.*", "ab", false},
    {"a final dot matches the name without a dot", "noext.", "noext", true},
    {"a final dot matches in either case", "NoExt.", "noext", true},
    {"a final dot does not match a name with an extension", "noext.", "noext.txt", false},
    {"a final dot does not match a longer name", "noext.", "noext2", false},
    {"a final dot still matches a name that ends in a dot", "noext.", "noext.", true},
    {"star dot matches a name without a dot", "*.", "README", true},
    {"star dot does not match a name with a dot", "*.", "notes.txt", false},
    {"star dot does not match a dot file", "*.", ".profile", false},
    {"star dot matches a name that ends in a dot", "*.", "draft.", true},
    {"star dot star still matches a name with a dot", "*.*", "notes.txt", true},
    {"question mark dot matches a one-character name", "?.", "a", true},
    {"question mark dot takes a UTF-8 character whole", "?.", "\xC3\xA9", true},
    {"question mark dot does not match a longer name", "?.", "ab", false},
    {"question mark dot does not match a lone dot", "?.", ".", false},
    {"two final dots do not match the name without them", "a..", "a", false},
    {"two final dots do not match the name with one", "a..", "a.", false},
    {"two final dots match themselves", "a..", "a..", true},
    {"a lone dot matches no name without a dot", ".", "README", false},
    {"a lone dot matches only itself", ".", ".", true},
    {"a dot before a final dot must match a dot", "a.b.", "ab", false},
    {"a dot before a final dot takes its extension", "a.b.", "a.b", false},
    {"stars backtrack over repeated letters", "*aab", "aaaab", true},
    {"stars keep the order of what they separate", "a*b*c", "acb", false},
    {"a star at the end takes the rest", "a*", "abc.def", true},
    {"brackets are plain characters", "[a].txt", "a.txt", false},
    {"brackets match themselves", "[a].txt", "[A].TXT", true},
    {"an empty pattern matches nothing", "", "a", false},
};

TEST(MatchesWildcardTest, FollowsTheWindowsRules) {
    for (const MatchCase& c : kMatchCases) {
        // The trace lasts for one turn of the loop, so a failure names its own row only.
        SCOPED_TRACE(c.behaviour);
        // An expectation rather than an assertion: a row that fails does not keep the later ones
        // from running.
        EXPECT_EQ(platform::MatchesWildcard(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
    }
}

} // namespace
