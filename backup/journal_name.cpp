#include "backup/journal_name.h"

#include "base/name_hash.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kSuffixLength = 4; // ".~NN"
constexpr std::size_t kLongestName = kJournalNameSize - 1;
constexpr std::size_t kHashLength = 9; // "~" and eight hexadecimal digits
constexpr std::size_t kKeptOfLongNames = kLongestName - kSuffixLength - kHashLength;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void JournalNameOf(const char* name, int attempt, const platform::LeadBytes& leadBytes,
                   char (&into)[kJournalNameSize]) {
    const std::size_t length = std::strlen(name);
    std::size_t kept = length;
    if (JournalNameIsCut(name)) {
        kept = 0;
        while (name[kept] != '\0') {
            const std::size_t next =
                kept + static_cast<std::size_t>(leadBytes.CharacterLength(name + kept));
            if (next > kKeptOfLongNames)
                break;
            kept = next;
        }
    }
    std::memcpy(into, name, kept);
    char* at = into + kept;
    if (kept < length)
        at += std::snprintf(at, kHashLength + 1, "~%08x",
                            static_cast<unsigned>(NameHash(name, length)));
    const int number = attempt % kJournalNames;
    at[0] = '.';
    at[1] = '~';
    at[2] = static_cast<char>('0' + number / 10);
    at[3] = static_cast<char>('0' + number % 10);
    at[4] = '\0';
}

bool JournalNameIsCut(const char* name) {
    return std::strlen(name) + kSuffixLength > kLongestName;
}

bool IsJournalName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length < kSuffixLength)
        return false;
    const char* end = name + length;
    return end[-4] == '.' && end[-3] == '~' && IsDigit(end[-2]) && IsDigit(end[-1]);
}

void OwnerNameOf(const char* journal, char (&into)[kJournalNameSize]) {
    std::size_t length = std::strlen(journal);
    // A name shorter than the suffix, or whose rest would not fit with its NUL, gives an empty
    // owner.
    length = length >= kSuffixLength && length - kSuffixLength < kJournalNameSize
                 ? length - kSuffixLength
                 : 0;
    std::memcpy(into, journal, length);
    into[length] = '\0';
}
