// The command-line split on arbitrary lines and lead-byte tables. It must
// never read past the line's NUL nor write past its own block, and a line
// made by quoting a list of arguments must split back into that list.
//
// Input: 32 bytes of lead-byte table, then text. The text up to its first
// NUL is split as it is, under the whole table. Cut at every NUL, the text is
// also a list (program name first) that is quoted into a line and split
// again, under the table's lead bytes from 0x80 up.
#include "cli/command_line.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/lead_bytes_input.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A copy in a block of exactly its length and a NUL, so that a read past the
// NUL is caught.
std::unique_ptr<char[]> ExactCopy(std::string_view text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void SplitsWithinItsBounds(std::string_view text, const platform::LeadBytes& leadBytes) {
    const std::string_view line = text.substr(0, text.find('\0'));
    const auto copy = ExactCopy(line);
    const SplitArguments split(copy.get(), leadBytes);
    FuzzCheck(split.ok(), "a line splits");
    FuzzCheck(split.Count() >= 1, "there is always a program name");
    FuzzCheck(split.Values()[split.Count()] == nullptr, "the arguments end in a null pointer");
    std::size_t used = 0;
    for (std::int32_t i = 0; i < split.Count(); ++i)
        used += std::strlen(split.Values()[i]) + 1;
    FuzzCheck(used <= line.size() + 1, "the arguments take no more room than the line");
}

// Whether the last character of `text`, as the split sees characters, is a
// lead byte without its second byte.
bool EndsInLoneLeadByte(std::string_view text, const platform::LeadBytes& leadBytes) {
    bool lone = false;
    for (std::size_t i = 0; i < text.size();) {
        const bool pair = leadBytes.IsLead(text[i]) && i + 1 < text.size();
        lone = !pair && leadBytes.IsLead(text[i]);
        i += pair ? 2 : 1;
    }
    return lone;
}

// What can be quoted: a lead byte at the end would take the closing quote
// along as its second byte, so it is left off.
std::string Quotable(std::string_view text, const platform::LeadBytes& leadBytes) {
    if (EndsInLoneLeadByte(text, leadBytes))
        text.remove_suffix(1);
    return std::string(text);
}

// Quotes one argument so that it splits back as it is: backslashes are
// doubled where a quote follows them, and each quote is escaped.
std::string Quote(std::string_view argument, const platform::LeadBytes& leadBytes) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < argument.size();) {
        const char c = argument[i];
        if (leadBytes.IsLead(c) && i + 1 < argument.size()) {
            quoted.append(argument.substr(i, 2));
            i += 2;
            backslashes = 0;
            continue;
        }
        ++i;
        if (c == '"')
            quoted.append(backslashes + 1, '\\');
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    return quoted + '"';
}

void QuotedListSplitsBack(std::string_view text, const platform::LeadBytes& leadBytes) {
    std::vector<std::string> list;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\0', start);
        list.push_back(Quotable(text.substr(start, end - start), leadBytes));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // The program's name knows no escapes: it cannot hold a quote.
    std::erase(list[0], '"');
    list[0] = Quotable(list[0], leadBytes);

    std::string line = '"' + list[0] + '"';
    for (std::size_t i = 1; i < list.size(); ++i)
        line += (i % 2 ? " " : " \t ") + Quote(list[i], leadBytes);

    const auto copy = ExactCopy(line);
    const SplitArguments split(copy.get(), leadBytes);
    FuzzCheck(split.ok(), "a quoted line splits");
    FuzzCheck(split.Count() == static_cast<std::int32_t>(list.size()),
              "a quoted list splits back into as many arguments");
    for (std::size_t i = 0; i < list.size(); ++i)
        FuzzCheck(split.Values()[i] == list[i], "each quoted argument splits back as it was");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kLeadBytesInputSize)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + kLeadBytesInputSize,
                                size - kLeadBytesInputSize);
    SplitsWithinItsBounds(text, LeadBytesFromInput(data));
    QuotedListSplitsBack(text, LeadBytesFromInput(data, 0x80));
    return 0;
}
