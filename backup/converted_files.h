// The files of one run that have more than one name (hard links), by
// identity: a file is converted once, under the first of its names, since
// a second conversion would make its backup from the converted bytes.
//
// Memory is the program's own (AllocBlock); when a file cannot be
// remembered for want of it, every later file with several names counts as
// converted, so the want of memory can only refuse conversions, never lose
// bytes.
#pragma once

#include "containers/pointer_array.h"
#include "platform/platform.h"

class ConvertedFiles {
public:
    ConvertedFiles();
    ConvertedFiles(const ConvertedFiles&) = delete;
    ConvertedFiles& operator=(const ConvertedFiles&) = delete;

    // Whether `file` was already converted in this run under another name;
    // if not, it is remembered as converted now.
    bool Seen(const platform::FileToConvert& file);

private:
    PointerArray identities_;
    bool forgotOne_ = false;
};
