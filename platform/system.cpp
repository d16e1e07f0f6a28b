// The switch between the native system and a replacement installed by tests.
#include "platform/native_system.h"

namespace platform {
namespace {
System* current = nullptr;
} // namespace

System& Native() {
    static NativeSystem native;
    return native;
}

System& Current() {
    return current ? *current : Native();
}

System* Install(System* replacement) {
    System* previous = current;
    current = replacement;
    return previous;
}

} // namespace platform
