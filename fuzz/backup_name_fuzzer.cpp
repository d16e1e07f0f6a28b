// The backup name on arbitrary names and lead-byte tables. It must stay in
// its buffer, always end in ".BAK", keep every part within its cut, and
// agree with a second split written here by another method: the name is
// first cut into characters, and the parts are found among them.
//
// Input: 32 bytes of lead-byte table, then the name up to its first NUL, of
// at most 518 bytes. A run only ever passes a bare name, of at most 259;
// the fuzzer allows two of them, so that a folder part and a bare name that
// each outgrow the 255-byte cut can stand in one name.
#include "backup/backup_name.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/lead_bytes_input.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLongestName = 518;

struct Character {
    std::size_t at;
    std::size_t length;
    bool Is(std::string_view text, char c) const { return length == 1 && text[at] == c; }
    bool IsSeparator(std::string_view text) const { return Is(text, '/') || Is(text, '\\'); }
    std::size_t end() const { return at + length; }
};

std::vector<Character> Characters(std::string_view text, const platform::LeadBytes& leadBytes) {
    std::vector<Character> characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = leadBytes.IsLead(text[at]) && at + 1 < text.size() ? 2 : 1;
        characters.push_back({at, length});
        at += length;
    }
    return characters;
}

// The characters [first, last) kept whole within 255 bytes.
std::string CutPart(std::string_view text, const std::vector<Character>& characters,
                    std::size_t first, std::size_t last) {
    if (first == last)
        return {};
    const std::size_t begin = characters[first].at;
    std::size_t end = begin;
    for (std::size_t i = first; i < last && characters[i].end() - begin <= kNamePartLimit; ++i)
        end = characters[i].end();
    return std::string(text.substr(begin, end - begin));
}

std::string ExpectedBackupName(std::string_view name, const platform::LeadBytes& leadBytes) {
    std::string backup;
    if (name.size() >= 2 && name[1] == ':') {
        backup = name.substr(0, 2);
        name.remove_prefix(2);
    }
    const std::vector<Character> characters = Characters(name, leadBytes);
    std::size_t baseFirst = 0; // the character after the last separator
    for (std::size_t i = characters.size(); i > 0; --i)
        if (characters[i - 1].IsSeparator(name)) {
            baseFirst = i;
            break;
        }
    std::size_t baseLast = characters.size(); // the last dot of the base, if any
    for (std::size_t i = characters.size(); i > baseFirst; --i)
        if (characters[i - 1].Is(name, '.')) {
            baseLast = i - 1;
            break;
        }
    const std::string directory = CutPart(name, characters, 0, baseFirst);
    backup += directory;
    if (!directory.empty()) {
        const std::vector<Character> kept = Characters(directory, leadBytes);
        if (!kept.back().IsSeparator(directory))
            backup += '\\';
    }
    return backup + CutPart(name, characters, baseFirst, baseLast) + ".BAK";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kLeadBytesInputSize)
        return 0;
    const platform::LeadBytes leadBytes = LeadBytesFromInput(data);
    std::string_view name(reinterpret_cast<const char*>(data) + kLeadBytesInputSize,
                          size - kLeadBytesInputSize);
    name = name.substr(0, std::min(name.find('\0'), kLongestName));
    // Exactly the name and its NUL, so that a read past the NUL is caught.
    const auto copy = std::make_unique<char[]>(name.size() + 1);
    std::memcpy(copy.get(), name.data(), name.size());
    copy[name.size()] = '\0';

    const BackupPath backup = BackupNameOf(copy.get(), leadBytes);
    const void* end = std::memchr(backup.text, '\0', sizeof backup.text);
    FuzzCheck(end != nullptr, "the backup name ends within its buffer");
    const std::string_view made(backup.text, static_cast<const char*>(end) - backup.text);
    FuzzCheck(made.ends_with(".BAK"), "the backup name ends in .BAK");
    FuzzCheck(made == ExpectedBackupName(name, leadBytes),
              "the backup name keeps each part of the name within its cut");
    return 0;
}
