// The entry. The code page is taken here, before anything reads it, and
// where the system hands over one command line the program splits it with
// that code page itself; where the system splits it, its split is used.
#include "cli/command_line.h"
#include "cli/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::PrepareProcess();
    const platform::LeadBytes& leadBytes = platform::AnsiLeadBytes();
    const char* commandLine = platform::RawCommandLine();
    if (!commandLine)
        return EolmendMain(argc, argv);

    const SplitArguments arguments(commandLine, leadBytes);
    if (!arguments.ok())
        return EolmendMain(argc, argv); // no memory to split: the C library's split
    return EolmendMain(arguments.Count(), arguments.Values());
}
