// The screen is four writes, three of them formatted; each goes through the
// program's standard output, which turns every LF into CR LF.
#include "cli/usage.h"

#include "reports/standard_streams.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kTitleLine[] = "-*-   eolmend " EOLMEND_VERSION "   *   the eolmend authors   -*-";
constexpr char kPurposeLine[] = "Unix to DOS EOL converter";
constexpr char kContactLine[] = "complains_n_suggestions direct to " EOLMEND_CONTACT;

void WriteFormatted(const char* format, const char* text) {
    // Room for the longest line and the few characters around it.
    char line[sizeof kTitleLine + sizeof kPurposeLine + sizeof kContactLine + 16];
    std::snprintf(line, sizeof line, format, text);
    WriteStandardOutput(line);
}

} // namespace

void ShowUsage() {
    WriteFormatted("\n\n%s\n", kTitleLine);
    WriteFormatted("\n%s\n", kPurposeLine);
    WriteStandardOutput("\nUsage: eolmend.com wildcards\n");
    WriteFormatted("\n%s\n\n", kContactLine);
}

bool AsksForUsage(const char* argument) {
    for (const char* exact : {"?", "/?", "-?"})
        if (std::strcmp(argument, exact) == 0)
            return true;
    const bool helpSwitch = (argument[0] == '/' || argument[0] == '-') &&
                            (argument[1] == 'h' || argument[1] == 'H') && argument[2] == '\0';
    return helpSwitch;
}
