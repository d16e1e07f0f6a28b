/*
 * Tells a repeated hard link from a first one by searching the identities kept so far; files with
 * a single name are neither looked up nor kept.
 */
#include "backup/converted_files.h"

#include "containers/block_copies.h"

ConvertedFiles::ConvertedFiles() : identities_(0, 8, 1) {}

bool ConvertedFiles::Seen(const platform::FileToConvert& file) {
    if (file.links <= 1)
        return false;
    if (forgotOne_)
        return true;
    for (std::int32_t i = 0; i < identities_.count; ++i) {
        if (*static_cast<const platform::FileIdentity*>(identities_.GetAt(i)) == file.identity)
            return true;
    }
    // On a loss this file still gets false; only later ones are refused.
    if (AddCopy(identities_, &file.identity, static_cast<std::int32_t>(sizeof file.identity)) ==
        CopyAdded::Lost)
        forgotOne_ = true;
    return false;
}
