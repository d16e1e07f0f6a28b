/*
 * Takes the folder, then the file, then its lock, stopping at the first failure; the destructor
 * closes the file before it releases the folder.
 */
#include "tests/run/locked_file.h"

LockedFile::LockedFile(const char* name)
    : native_(platform::Native()), folder_(native_.HoldFolder("")), file_{} {
    if (!folder_.status.ok())
        return;
    file_ = native_.OpenToConvert(folder_.folder, name);
    locked_ = file_.status.ok() && native_.TryLock(file_.file).ok();
}

LockedFile::~LockedFile() {
    if (file_.file != platform::kNoFile)
        native_.Close(file_.file);
    if (folder_.status.ok())
        native_.ReleaseFolder(folder_.folder);
}
