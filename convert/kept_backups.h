// The backups of one run that hold the only whole copy of their file's old
// bytes: the file's rewrite failed after it had begun to change the file.
// No later conversion of the run may replace such a backup, even where
// another file shares its name (report.txt and report.c share report.BAK).
//
// Memory is the program's own (AllocBlock); when a backup cannot be
// remembered for want of it, every backup counts as kept from then on, so
// the want of memory can only refuse conversions, never lose bytes.
#pragma once

#include "containers/pointer_array.h"
#include "platform/platform.h"

class KeptBackups {
public:
    KeptBackups();
    KeptBackups(const KeptBackups&) = delete;
    KeptBackups& operator=(const KeptBackups&) = delete;

    // Whether `backup` names a kept backup: the same path, or the same file
    // under another name (a name in other letters where the system ignores
    // case, a link).
    bool Holds(const char* backup, platform::System& system);
    void Keep(const char* backup);

private:
    PointerArray paths_;
    bool forgotOne_ = false;
};
