/*
 * Sorts each write by its handle: the two made-up stream values append to strings in memory, in
 * call order, and other handles go to the wrapped system.
 */
#include "tests/support/capture_system.h"

namespace testing_support {

platform::Status CaptureSystem::Write(platform::File file, const void* bytes, std::int32_t size) {
    const char* text = static_cast<const char*>(bytes);
    if (file == kOutput) {
        output_.append(text, static_cast<std::size_t>(size));
        return {};
    }
    if (file == kError) {
        error_.append(text, static_cast<std::size_t>(size));
        ++errorWrites_;
        return {};
    }
    return inner().Write(file, bytes, size);
}

} // namespace testing_support
