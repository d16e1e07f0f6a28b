#include "backup/converted_files.h"

#include <cstring>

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
    void* block = AllocBlock(static_cast<std::int32_t>(sizeof(platform::FileIdentity)));
    if (!block) {
        forgotOne_ = true;
        return false;
    }
    std::memcpy(block, &file.identity, sizeof file.identity);
    if (identities_.Add(block) < 0) {
        FreeBlock(block);
        forgotOne_ = true;
    }
    return false;
}
