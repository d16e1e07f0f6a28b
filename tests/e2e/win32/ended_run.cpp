// The program's run ended at once at a chosen write of a file's bytes, as a
// kill that met it there would end it, for the tests of what the next run
// finds: under Wine no kill can be placed from outside at a moment the
// program chooses.
//
//   eolmend_ended_run N PATTERN
//
// runs as `eolmend PATTERN` does and ends, with the fault system's ended
// status, when the run asks for its Nth write (counted from 1) to a file;
// a run that makes fewer writes ends as the program does.
#include "cli/run.h"
#include "platform/platform.h"
#include "tests/support/fault_system.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    platform::PrepareProcess();
    testing_support::FaultSystem ending;
    ending.EndProcessAt(testing_support::CallKind::Write, std::atoi(argv[1]));
    testing_support::ScopedSystem installed(ending);
    char* arguments[] = {argv[0], argv[2]};
    return EolmendMain(2, arguments);
}
