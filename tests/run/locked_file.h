// A file in the current folder that another program holds: opened and
// locked through the native system for as long as the object lives.
#pragma once

#include "platform/platform.h"

class LockedFile {
public:
    explicit LockedFile(const char* name);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Whether the file was opened and its lock taken.
    bool locked() const { return locked_; }

private:
    platform::System& native_;
    platform::FolderResult folder_;
    platform::FileToConvert file_;
    bool locked_ = false;
};
